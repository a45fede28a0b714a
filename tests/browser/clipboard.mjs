// The clipboard through the client pages, both ways, against the real program on Xvfb with
// xclip, xsel and xterm as the desktop's programs, in Debian's Chromium on http://localhost
// (a secure context) with the clipboard permissions granted:
//   to-browser   a desktop text (accents, emoji, CJK, CR LF) reaches the browser's clipboard,
//                from xclip and from xsel
//   to-desktop   a text written to the browser's clipboard is what xclip -o gives after the
//                page gains the focus; a paste key in the page (Shift+Insert) pastes the
//                browser's newest text into an xterm with selectToClipboard, so the key came
//                after its text
//   limits       1 MiB passes both ways; 1 MiB + 1 byte is refused both ways, with a line
//                in the page's bar
//   none         with Clipboard=None nothing goes either way
//   viewers      two viewers both receive a desktop text
//   no-api       a page on plain HTTP to another host name (no Clipboard API): Ctrl+C in the
//                page copies the desktop's text, Ctrl+V sends the browser's
//   denied       without the permissions the bar says how to allow them
//   traps        what the other cases stand on, measured: playwright makes every page report
//                the focus and sends no focus events until its focus emulation is off; the
//                headless browser's clipboard is one for all its contexts and is not the X
//                clipboard (Clipboard=None, so the program carries nothing)
//   digest       with Digest on, the signed-in page carries both ways; a request without
//                credentials gets 401 and nothing of the text, and puts nothing on the desktop
//   node clipboard.mjs --bin <runtime folder> --case NAME [--page canvas|images]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import {openClient} from './lib/client.mjs';
import {barNote, clipboardHelper, clipboardReady, desktopCopy, desktopText, realFocus, refocus, textOfBytes} from './lib/clipboard.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {clickToFocus, keyboard, waitFor} from './lib/keys.mjs';

const {opt} = args();
const which = opt('case', 'to-browser');
const kind = opt('page', 'canvas');
const MIB = 1024 * 1024;
const UNICODE = 'Gr\u00fc\u00dfe, caf\u00e9 \u{1F600} \u4e2d\u6587\u306e\u30c6\u30ad\u30b9\u30c8';

const settings = which === 'none' || which === 'traps' ? {Clipboard: 'None'} :
    which === 'digest' ? {Authentication: 'Digest', User: 'viewer', Password: 'pw-3Kq9'} :
    // Another host name than this machine's must be allowed by name.
    which === 'no-api' ? {AllowedHosts: 'qv-clipboard.test'} :
                         {};
const browserOptions = which === 'no-api' ?
    {args: ['--host-resolver-rules=MAP qv-clipboard.test 127.0.0.1']} :
    which === 'digest' ? {httpCredentials: {username: 'viewer', password: 'pw-3Kq9'}} :
                         {};

runScenario(async ({desktop, server, context}) => {
  const origin = which === 'no-api' ? `http://qv-clipboard.test:${server.port}` :
                                      `http://localhost:${server.port}`;
  if (which !== 'denied' && which !== 'no-api')
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin});
  const pageUrl = `${origin}/${kind === 'images' ? '?canvas=false' : ''}`;
  // Every /clipboard request the pages make, as the browser sent them.
  const requests = [];
  context.on('request', (r) => {
    if (new URL(r.url()).pathname === '/clipboard') requests.push(r.method());
  });
  // Keys go as /keyboard requests, whose order with /clipboard this test reads.
  await context.addInitScript(() => { window.QV = {transport: 'poll'}; });
  const open = async () => {
    const page = await openClient(context, pageUrl);
    await clipboardReady(page);
    return page;
  };

  const cases = {
    async 'to-browser'() {
      const helper = await clipboardHelper(context, origin);
      const page = await open();
      assert.equal(await page.evaluate(() => window.QV.client.clipboard.hasApi()), true);
      for (const [tool, text] of [['xclip', `${UNICODE}\r\nline two\n`], ['xsel', UNICODE]]) {
        step(`${tool} copies on the desktop`);
        await desktopCopy(desktop, text, tool);
        await waitFor(async () => (await helper.read()) === text, 'the browser clipboard holds it');
      }
    },

    async 'to-desktop'() {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-clipboard-'));
      try {
        const file = path.join(dir, 'pasted.txt');
        desktop.spawn(
            'xterm',
            [
              '-fn', 'fixed', '-geometry', '60x8+40+40', '-T', 'paste', '-xrm',
              'XTerm*selectToClipboard: true', '-e', 'sh', '-c', 'exec cat > "$0"', file
            ],
            {env: {...desktop.env, LC_ALL: 'C.UTF-8', LANG: 'C.UTF-8'}});
        const xid = await waitFor(async () => {
          const {stdout} =
              await desktop.x('xdotool', ['search', '--onlyvisible', '--name', '^paste$'])
                  .catch(() => ({stdout: ''}));
          return Number(stdout.trim().split('\n')[0]) || null;
        }, 'the xterm window');
        const helper = await clipboardHelper(context, origin);
        const page = await open();
        await realFocus(context, page);

        step('a text written to the browser clipboard reaches the desktop at the next focus');
        await helper.write(UNICODE);
        await refocus(context, page);
        await waitFor(async () => (await desktopText(desktop)) === UNICODE, 'xclip -o gives it');
        assert.equal(await desktopText(desktop, 'STRING'), 'Gr\u00fc\u00dfe, caf\u00e9 ? ???????');

        step('the page clicks into the xterm, which takes the focus');
        await waitFor(
            () => page.evaluate(() => window.QV.client.link.stats.documents > 0), 'a frame');
        await clickToFocus(page, desktop, xid, 40, 30);

        step('Shift+Insert in the page pastes the browser\'s newest text into the xterm');
        const newest = `pasted \u00e0 la ${UNICODE}`;
        await helper.write(newest);
        // The order the browser sent things in: the press must leave after the text's POST
        // has been answered.
        const order = [];
        context.on('response', (r) => {
          if (r.request().method() === 'POST' && new URL(r.url()).pathname === '/clipboard')
            order.push(r.status() === 200 ? 'text taken' : `text refused ${r.status()}`);
        });
        context.on('request', (r) => {
          const u = new URL(r.url());
          if (u.pathname === '/keyboard' && u.searchParams.get('key') === 'Insert' &&
              u.searchParams.get('action') === 'down')
            order.push('Insert pressed');
        });
        const keys = await keyboard(context, page);
        await keys.down('Shift');
        await keys.type('Insert');
        await keys.up('Shift');
        await keys.type('Enter');
        await waitFor(
            () => fs.existsSync(file) && fs.readFileSync(file, 'utf8') === `${newest}\n`,
            () => `the xterm pasted the newest text, the file holds ${
                JSON.stringify(fs.existsSync(file) && fs.readFileSync(file, 'utf8'))}`);
        assert.equal(await desktopText(desktop), newest);
        assert.deepEqual(order, ['text taken', 'Insert pressed']);
      } finally {
        fs.rmSync(dir, {recursive: true, force: true});
      }
    },

    async limits() {
      const helper = await clipboardHelper(context, origin);
      const page = await open();
      await realFocus(context, page);
      for (const [tool, bytes] of [['xsel', MIB], ['xclip', MIB + 1], ['xsel', MIB + 1]]) {
        const text = textOfBytes(bytes);
        const before = await helper.read();
        step(`${tool} copies ${bytes} bytes on the desktop`);
        await desktopCopy(desktop, text, tool);
        if (bytes <= MIB) {
          await waitFor(
              async () => (await helper.read()) === text, 'the browser clipboard holds it');
          assert.equal(await barNote(page), '');
        } else {
          await waitFor(async () => /over 1 MiB/.test(await barNote(page)), 'the bar says why');
          assert.equal(await helper.read(), before, 'the browser clipboard is unchanged');
        }
      }
      for (const bytes of [MIB, MIB + 1]) {
        const text = textOfBytes(bytes, 'b');
        const before = await desktopText(desktop);
        step(`${bytes} bytes on the browser clipboard`);
        await helper.write(text);
        await refocus(context, page);
        if (bytes <= MIB) {
          await waitFor(async () => (await desktopText(desktop)) === text, 'xclip -o gives it');
        } else {
          await waitFor(
              async () => /not sent.*over 1 MiB/.test(await barNote(page)), 'the bar says why');
          assert.equal(await desktopText(desktop), before, 'the desktop clipboard is unchanged');
        }
      }
    },

    async none() {
      const helper = await clipboardHelper(context, origin);
      await helper.write('browser text');
      await desktopCopy(desktop, 'desktop text');
      const page = await open();
      assert.equal(await clipboardReady(page), 'None');
      await realFocus(context, page);
      await desktopCopy(desktop, 'second desktop text');
      await refocus(context, page);
      // The page learnt at its first request that nothing is carried, and asks no more; the
      // program took nothing meanwhile either.
      await sleep(500);
      assert.deepEqual(requests, ['GET']);
      assert.equal(await helper.read(), 'browser text');
      assert.equal(await desktopText(desktop), 'second desktop text');
      for (const method of ['GET', 'POST']) {
        const status = await page.evaluate(
            (m) => fetch('clipboard?after=0', {method: m, body: m === 'POST' ? 'x' : undefined})
                       .then((r) => r.status),
            method);
        assert.equal(status, 404, `${method} /clipboard`);
      }
    },

    async viewers() {
      const seen = [[], []];
      const pages = [await open(), await open()];
      pages.forEach((p, i) => p.on('response', async (r) => {
        if (new URL(r.url()).pathname === '/clipboard' &&
            r.headers()['x-clipboard-state'] === 'text')
          seen[i].push(await r.text());
      }));
      await desktopCopy(desktop, UNICODE);
      await waitFor(
          () => seen.every((s) => s.includes(UNICODE)),
          () => `both viewers receive it: ${JSON.stringify(seen)}`);
    },

    async 'no-api'() {
      const helper = await clipboardHelper(context, `http://localhost:${server.port}`);
      await context.grantPermissions(
          ['clipboard-read', 'clipboard-write'], {origin: `http://localhost:${server.port}`});
      const page = await open();
      assert.equal(await page.evaluate(() => window.isSecureContext), false);
      assert.equal(await page.evaluate(() => window.QV.client.clipboard.hasApi()), false);
      await desktopCopy(desktop, UNICODE);
      await waitFor(
          () => page.evaluate(() => window.QV.client.clipboard.stats.received > 0),
          'the page has the desktop text');
      const keys = await keyboard(context, page);
      step('Ctrl+C in the page copies the desktop text');
      await keys.down('Control');
      await keys.type('c');
      await keys.up('Control');
      await waitFor(
          async () => (await helper.read()) === UNICODE, 'the browser clipboard holds it');
      step('Ctrl+V in the page sends the browser text');
      await helper.write('from the browser \u00e9');
      await keys.down('Control');
      await keys.type('v');
      await keys.up('Control');
      await waitFor(
          async () => (await desktopText(desktop)) === 'from the browser \u00e9',
          'xclip -o gives it');
    },

    async traps() {
      const page = await open();
      const other = await context.newPage();
      await other.goto(`${origin}/qv-client.css`);
      const focusEvents = () => page.evaluate(() => window.__qvFocusEvents);
      await page.evaluate(() => {
        window.__qvFocusEvents = 0;
        window.addEventListener('focus', () => window.__qvFocusEvents++);
        window.addEventListener('blur', () => window.__qvFocusEvents++);
      });
      step('with the emulation both tabs have the focus, and switching sends no event');
      await other.bringToFront();
      await page.bringToFront();
      await other.bringToFront();
      assert.equal(await page.evaluate(() => document.hasFocus()), true);
      assert.equal(await other.evaluate(() => document.hasFocus()), true);
      assert.equal(await focusEvents(), 0);
      step('without it the page has the focus only in front, with its events');
      await realFocus(context, page);
      assert.equal(await page.evaluate(() => document.hasFocus()), false);
      await refocus(context, page);
      await waitFor(async () => (await focusEvents()) > 0, 'a focus event');

      step('one clipboard for every context of the browser process, not the X clipboard');
      const {chromium} = await import('playwright-core');
      const {chromiumPath, CHROMIUM_ARGS} = await import('./lib/browser.mjs');
      const browser = await chromium.launch(
          {executablePath: chromiumPath(), headless: true, args: CHROMIUM_ARGS});
      try {
        const helpers = [];
        for (let i = 0; i < 2; i++) {
          const c = await browser.newContext();
          await c.grantPermissions(['clipboard-read', 'clipboard-write'], {origin});
          helpers.push(await clipboardHelper(c, origin));
        }
        await helpers[0].write('written in one context');
        assert.equal(await helpers[1].read(), 'written in one context');
        await desktopCopy(desktop, 'copied on the desktop');
        assert.equal(await helpers[1].read(), 'written in one context');
        await helpers[1].write('written in the other');
        assert.equal(await desktopText(desktop), 'copied on the desktop');
      } finally {
        await browser.close();
      }
    },

    async digest() {
      const helper = await clipboardHelper(context, origin);
      const page = await open();
      assert.equal(await clipboardReady(page), 'Both');
      await desktopCopy(desktop, UNICODE);
      await waitFor(
          async () => (await helper.read()) === UNICODE, 'the browser clipboard holds it');
      step('requests without credentials');
      for (const target of ['clipboard', 'clipboard?after=0']) {
        const r = await fetch(`${origin}/${target}`);
        assert.equal(r.status, 401, target);
        assert.ok(!(await r.text()).includes('caf'), `${target} answers nothing of the text`);
      }
      const r = await fetch(`${origin}/clipboard`, {method: 'POST', body: 'planted'});
      assert.equal(r.status, 401);
      assert.equal(await desktopText(desktop), UNICODE);
    },

    async denied() {
      const page = await open();
      await realFocus(context, page);
      await refocus(context, page);
      await waitFor(async () => /allow/.test(await barNote(page)), 'the bar says how to allow it');
      const note = await barNote(page);
      assert.ok(note.length < 100, `one short line: ${note}`);
    },
  };
  if (!cases[which]) throw new Error(`no case ${which}`);
  await cases[which]();
}, {settings, browserOptions});
