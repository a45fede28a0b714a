// Typing through the canvas page into a real xterm that runs `cat > FILE`: key events sent
// by Chromium (CDP Input.dispatchKeyEvent, with and without a Shift key event around the
// capitals) and inserted text without key events (CDP Input.insertText, the way an input
// method or playwright's keyboard.type delivers a non-US character) make FILE hold exactly
// the text; the X keymap is as before afterwards; Ctrl+C ends the cat.
//   node keys-typing.mjs --bin <runtime folder>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import {openClient} from './lib/client.mjs';
import {runScenario, step} from './lib/harness.mjs';
import {clickToFocus, keyboard, waitFor} from './lib/keys.mjs';

const TEXT = 'Hello, W\u00f6rld! ~`^';

runScenario(async ({desktop, server, context}) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-keys-'));
  try {
    const file = path.join(dir, 'typed.txt');
    const keymap = async () => (await desktop.x('xmodmap', ['-pke'])).stdout;
    const before = await keymap();
    const xterm = desktop.spawn(
        'xterm',
        [
          '-fn', 'fixed', '-geometry', '60x8+60+60', '-T', 'typing', '-e', 'sh', '-c',
          'exec cat > "$0"', file
        ],
        {env: {...desktop.env, LC_ALL: 'C.UTF-8', LANG: 'C.UTF-8'}});
    const exited = new Promise((resolve) => xterm.once('exit', resolve));
    const xid = await waitFor(async () => {
      const {stdout} = await desktop.x('xdotool', ['search', '--onlyvisible', '--name', '^typing$'])
                           .catch(() => ({stdout: ''}));
      return Number(stdout.trim().split('\n')[0]) || null;
    }, 'the xterm window');
    await sleep(300);

    const page = await openClient(context, `${server.url}?png=true`);
    await waitFor(
        () => page.evaluate(() => window.QV.client.link.stats.documents > 0),
        'the first frame document');
    step('click into the xterm through the page, which focuses it');
    await clickToFocus(page, desktop, xid, 40, 30);

    const keys = await keyboard(context, page);
    step('type the text');
    for (const ch of TEXT) {
      if (ch === 'W') {
        await keys.down('Shift');
        await keys.type('W');
        await keys.up('Shift');
      } else if (ch === '\u00f6') {
        await keys.insertText(ch);
      } else {
        await keys.type(ch);
      }
    }
    await keys.type('Enter');
    await waitFor(
        () => fs.existsSync(file) && fs.readFileSync(file, 'utf8') === `${TEXT}\n`,
        () => `FILE holds the text, it holds ${
            JSON.stringify(fs.existsSync(file) && fs.readFileSync(file, 'utf8'))}`);

    step('the keymap is restored');
    await waitFor(async () => (await keymap()) === before, 'the keymap as before', 15000);

    step('Ctrl+C ends the cat');
    await keys.down('Control');
    await keys.type('c');
    await keys.up('Control');
    const code = await Promise.race([exited, sleep(10000).then(() => 'still running')]);
    assert.notEqual(code, 'still running', 'Ctrl+C did not end the cat');
    assert.equal(fs.readFileSync(file, 'utf8'), `${TEXT}\n`);
    assert.deepEqual(await page.evaluate(() => window.QV.client.keys.held()), []);
    assert.equal(await page.evaluate(() => window.QV.client.keys.stats.failed), 0);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
