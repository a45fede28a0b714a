// "Fit to window" hands the keyboard back to the desktop: after a click on the toggle, a
// line typed through the page arrives in a real xterm that runs `cat > FILE`, and the toggle
// has toggled exactly once (Space and Enter do not reach it).
//   node keys-fit.mjs --bin <runtime folder> --page canvas|images
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import {openClient} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {clickToFocus, keyboard, waitFor} from './lib/keys.mjs';

const LINE = 'fit then type';
const {opt} = args();
const kind = opt('page', 'canvas');

runScenario(async ({desktop, server, context}) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-fit-'));
  try {
    const file = path.join(dir, 'typed.txt');
    desktop.spawn(
        'xterm',
        [
          '-fn', 'fixed', '-geometry', '50x6+40+40', '-T', 'fit', '-e', 'sh', '-c',
          'exec cat > "$0"', file
        ],
        {env: {...desktop.env, LC_ALL: 'C.UTF-8', LANG: 'C.UTF-8'}});
    const xid = await waitFor(async () => {
      const {stdout} = await desktop.x('xdotool', ['search', '--onlyvisible', '--name', '^fit$'])
                           .catch(() => ({stdout: ''}));
      return Number(stdout.trim().split('\n')[0]) || null;
    }, 'the xterm window');
    await sleep(300);

    const page = await openClient(
        context, `${server.url}?png=true${kind === 'images' ? '&canvas=false' : ''}`);
    await waitFor(
        () => page.evaluate(() => window.QV.client.link.stats.documents > 0),
        'the first frame document');
    step('click into the xterm through the page');
    await clickToFocus(page, desktop, xid, 30, 20);

    step('click "Fit to window", then type a line');
    const fitBefore = await page.evaluate(() => window.QV.client.view.isFit());
    await page.click('#qv-fit');
    const keys = await keyboard(context, page);
    for (const ch of LINE) await keys.type(ch);
    await keys.type('Enter');
    await waitFor(
        () => fs.existsSync(file) && fs.readFileSync(file, 'utf8') === `${LINE}\n`,
        () => `FILE holds the line, it holds ${
            JSON.stringify(fs.existsSync(file) && fs.readFileSync(file, 'utf8'))}`);
    assert.equal(
        await page.evaluate(() => window.QV.client.view.isFit()), !fitBefore,
        'the toggle toggled once');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'qv-keys');
    assert.equal(await page.evaluate(() => window.QV.client.keys.stats.failed), 0);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
