// The page never gets stuck. "restart": the server is killed while a page is connected; the
// page says it cannot reach the server, and once the server runs again it shows the desktop
// by itself, changes made meanwhile included (the new server has its start options: JPEG).
// "denied": the server comes back asking for a login that the browser's credentials do not
// pass; the page says so. "idle": the server's idle limit costs no reset. "error": answers
// lost to server errors are made good by a reset.
//   node pages-recovery.mjs --bin <runtime folder> --case restart|denied|idle|error
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import {promisify} from 'node:util';

import {expectPicture, linkState, openClient} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';

const run = promisify(execFile);
const {opt} = args();
const which = opt('case', 'restart');

async function waitState(page, state, limitMs = 15000) {
  await page
      .waitForFunction(
          (s) => window.QV.client.link.stats.state === s, state, {timeout: limitMs, polling: 50})
      .catch(async () => {
        throw new Error(`page state ${await linkState(page)}, expected ${state}: ${
            JSON.stringify(await page.evaluate(() => window.QV.client.link.stats))}`);
      });
}

const messageText = (page) => page.evaluate(() => {
  const m = document.getElementById('qv-message');
  return m.style.display === 'none' ? '' : m.textContent;
});

async function killAndRestart({desktop, server, windows, page}) {
  step('server killed');
  await server.kill();
  await waitState(page, 'unreachable');
  assert.match(await messageText(page), /Cannot reach/);
  await windows.send('fill one 10 10 150 100 f0e000');
  await windows.send('move two 400 200');
  step('server started again');
  await server.start(desktop);
  await waitState(page, 'connected', 20000);
  assert.equal(await messageText(page), '');
  await expectPicture(page, desktop, {maxMae: 6, what: 'picture after the restart'});
}

async function loginRefused({desktop, server, page}) {
  step('server killed, started again asking for a login');
  await server.kill();
  server.writeSettings({Authentication: 'Digest', User: 'someone', Password: 'right'});
  await server.start(desktop);
  await waitState(page, 'denied', 20000);
  assert.match(await messageText(page), /401/);
}

// The server's idle limit and sweep, shortened from 10 s and 5 s for this case.
const idlePeriods = {keepAliveMs: 1500, sweepMs: 500};

// The browser's connections to the server, by their own port (ss, as the kernel sees them).
async function browserPorts(serverPort) {
  const {stdout} = await run('ss', ['-Htn', 'state', 'established', `( dport = :${serverPort} )`]);
  return new Set([...stdout.matchAll(/:(\d+)\s+\S+:\d+\s*$/gm)].map((m) => m[1]));
}

// The server closes a silent waiting connection between the idle limit and one sweep later:
// the page (or Chromium, which sends a GET again when a reused connection closes without an
// answer) asks again without a reset, and the next change still arrives.
async function idleLimit({desktop, server, windows, page, resets}) {
  const before = resets.length;
  // The page judges closes by the limit the server announces, in whole seconds.
  assert.equal(
      await page.evaluate(() => window.QV.client.link.stats.idleLimitMs),
      Math.floor(idlePeriods.keepAliveMs / 1000) * 1000, 'the idle limit the page took');
  const open = await browserPorts(server.port);
  assert.ok(open.size > 0, 'the page holds no connection to the server');
  const limitMs = idlePeriods.keepAliveMs + idlePeriods.sweepMs;
  step(`idle until the server closes the connections ${[...open]} (within ${limitMs} ms)`);
  const deadline = Date.now() + limitMs + 5000;
  let left = open;
  while (left.size && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
    const now = await browserPorts(server.port);
    left = new Set([...open].filter((p) => now.has(p)));
  }
  assert.equal(left.size, 0, `the idle limit closed no connection: ${[...left]} still open`);
  assert.equal(resets.length, before, 'a reset after the idle limit');
  await windows.send('fill two 20 20 100 100 30c0c0');
  await expectPicture(page, desktop, {what: 'picture after the idle limit'});
  assert.equal(resets.length, before, 'a reset after the idle limit');
}

// A server error closes the connection without an answer (here: a JPEG quality that cannot
// encode); the page asks for a reset until the server answers again.
async function serverError({desktop, server, windows, page, resets}) {
  const before = resets.length;
  step('quality 0: every pass that finds a change fails');
  await fetch(`${server.url}?embedimg=false&quality=0`);
  await windows.send('fill one 0 0 80 80 ff8000');
  await page.waitForFunction((n) => window.QV.client.link.stats.failures > n, 0, {timeout: 15000});
  await fetch(`${server.url}?embedimg=false&png=true&stream=false`);
  await expectPicture(page, desktop, {what: 'picture after the errors'});
  assert.ok(resets.length > before, 'no reset after the lost answers');
}

const cases = {
  restart: killAndRestart,
  denied: loginRefused,
  idle: idleLimit,
  error: serverError
};

runScenario(async ({desktop, server, windows, context}) => {
  await windows.open('one', 60, 60, 300, 200, '2050a0');
  await windows.open('two', 420, 120, 260, 220, 'a02050');
  // cached images: the recovery must also fetch images from the restarted server
  // The idle limit and the lost answers are the long-poll's; the restart and the refused
  // login hold for every transport.
  if (which === 'idle' || which === 'error')
    await context.addInitScript(() => { window.QV = {transport: 'poll'}; });
  const page = await openClient(context, `${server.url}?embedimg=false&png=true&stream=false`);
  const resets = [];
  page.on('request', (r) => {
    // The page's name follows "reset" in the query.
    if (/\/json\?reset(&|$)/.test(r.url())) resets.push(r.url());
  });
  await expectPicture(page, desktop, {what: 'first picture'});
  await waitState(page, 'connected');
  await cases[which]({desktop, server, windows, page, resets});
}, {
  browserOptions: {httpCredentials: {username: 'someone', password: 'wrong'}},
  // The clipboard's long-poll keeps its connection busy; the case is about the silent ones.
  settings: which === 'idle' ? {Clipboard: 'None'} : {},
  env: which === 'idle' ? {
    QV_TEST_PERIODS: `keep-alive=${idlePeriods.keepAliveMs},idle-sweep=${idlePeriods.sweepMs}`
  } :
                          {}
});
