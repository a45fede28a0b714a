// The stream straight from the program, without a proxy: over HTTPS (a certificate the test
// makes, trusted by Chromium by its key only) the page stays on the stream and equals the X
// screenshot exactly after changes and typing (case https). With NTLM, an upgrade without
// the logon gets 401, on which the page takes the long-poll; Chromium (as of 2026) does send
// its NTLM logon on the upgrade and stays on the stream. Whichever it does, the page ends up
// exact and its input arrives (case ntlm).
//   node stream-direct.mjs --bin <runtime folder> --case https|ntlm
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import {makeCertificate, trustingArgs} from './lib/certificate.mjs';
import {expectPicture, openClient} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {clickToFocus, keyboard, waitFor} from './lib/keys.mjs';

const {opt} = args();
const which = opt('case', 'https');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-stream-direct-'));

const link = (page, what) => page.evaluate((w) => {
  const l = window.QV.client.link;
  return w === 'transport' ? l.transport() : l.streamStats;
}, what);

async function scene(windows) {
  await windows.open('plain', 40, 60, 320, 220, '3070c0');
  await windows.send('fill plain 20 20 120 80 f0c020');
  await windows.send('text plain 10 160 Quorvel stream, direct');
  await windows.open('grad', 400, 80, 300, 240, 'ffffff');
  await windows.send('gradient grad');
}

async function exact(page, desktop, what) {
  const r = await expectPicture(page, desktop, {what});
  step(`${what}: exact over ${r.pixels} pixels`);
}

// Changes, typed text into an xterm through the page, and the picture after each.
async function exercise(page, desktop, windows, context) {
  await exact(page, desktop, 'first picture');
  await windows.send('fill plain 0 0 200 200 c03030');
  await windows.send('move grad 450 140');
  await exact(page, desktop, 'after a recolour and a move');
  const xid = await desktop.xterm('qv-xterm', '40x8+420+420', ['$ typed on the page:']);
  await exact(page, desktop, 'after a new xterm');
  await clickToFocus(page, desktop, xid, 40, 30);
  const o = await desktop.origin(xid);
  const before = await desktop.screenshot();
  const keys = await keyboard(context, page);
  for (const ch of 'echo direct') await keys.type(ch);
  await keys.type('Enter');
  await waitFor(async () => {
    const now = await desktop.screenshot();
    for (let y = o.y; y < o.y + 100; y++)
      for (let x = o.x; x < o.x + 200; x++) {
        const i = (y * desktop.width + x) * 3;
        if (now.rgb[i] !== before.rgb[i]) return true;
      }
    return false;
  }, 'the typed text in the xterm');
  await exact(page, desktop, 'after typing');
}

async function https({desktop, server, windows, context}) {
  await scene(windows);
  const page = await openClient(context, `https://127.0.0.1:${server.port}/?png=true&stream=true`);
  await waitFor(
      async () => (await link(page, 'transport')) === 'stream', 'the page on the stream', 15000);
  await exercise(page, desktop, windows, context);
  const stats = await link(page, 'stats');
  assert.equal(stats.fallbacks, 0, 'the page fell back to the long-poll');
  assert.equal(stats.opened, 1, 'the stream was opened more than once');
  step(`over HTTPS: ${stats.updates} updates on one stream`);
}

// The status and WWW-Authenticate of an upgrade of /stream sent without any logon.
function bareUpgrade(port) {
  return new Promise((resolve, reject) => {
    const req = http.get({
      host: '127.0.0.1',
      port,
      path: '/stream?viewer=bare',
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        Origin: `http://127.0.0.1:${port}`,
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
      },
      agent: false,
    });
    req.on('response', (res) => {
      res.resume();
      resolve({status: res.statusCode, challenge: res.headers['www-authenticate']});
    });
    req.on('upgrade', (res, socket) => {
      socket.destroy();
      resolve({status: res.statusCode});
    });
    req.on('error', reject);
  });
}

async function ntlm({desktop, server, windows, context}) {
  await scene(windows);
  // What a browser that keeps its logon off the upgrade gets.
  assert.deepEqual(await bareUpgrade(server.port), {status: 401, challenge: 'NTLM'});
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  const upgrades = [];
  page.on('websocket', (ws) => {
    const seen = {url: ws.url(), errors: []};
    upgrades.push(seen);
    ws.on('socketerror', (e) => seen.errors.push(String(e)));
  });
  await page.goto(`${server.url}?png=true&stream=true`);
  await page.waitForFunction(() => window.QV && window.QV.client, null, {timeout: 10000});
  // The first attempt ends one way or the other: open, or refused and fallen back.
  const stats = await waitFor(async () => {
    const s = await link(page, 'stats');
    return s.opened > 0 || s.fallbacks > 0 ? s : null;
  }, 'the stream opened or refused', 15000);
  const taken = await link(page, 'transport');
  step(
      `Chromium with NTLM: the upgrade ${stats.opened ? 'was let in' : 'was refused'}; ` +
      `the page is on the ${taken} (${JSON.stringify(upgrades)})`);
  if (taken === 'poll') {
    assert.ok(upgrades.length >= 1, 'no upgrade was tried');
    // Chromium's words for a 401 to an upgrade.
    assert.ok(
        upgrades[0].errors.some((e) => /HTTP Authentication failed/.test(e)),
        `the refused upgrade was no 401: ${JSON.stringify(upgrades)}`);
  }
  await exercise(page, desktop, windows, context);
  assert.equal(await link(page, 'transport'), taken, 'the transport changed on the way');
}

const certificate = await makeCertificate(dir, 'direct', {dns: ['localhost'], ip: ['127.0.0.1']});
const userFile = path.join(dir, 'users');
fs.writeFileSync(userFile, 'WORKGROUP:alice:Wonder1and\n', {mode: 0o600});
const setups = {
  https: {
    settings: {Https: 1, CertificateFile: certificate.certificate, PrivateKeyFile: certificate.key},
    browserOptions: {args: trustingArgs([certificate.spki])},
  },
  ntlm: {
    settings: {Authentication: 'NTLM', NtlmUserFile: userFile},
    browserOptions: {httpCredentials: {username: 'WORKGROUP\\alice', password: 'Wonder1and'}},
  },
};
const cases = {
  https,
  ntlm
};
process.on('exit', () => fs.rmSync(dir, {recursive: true, force: true}));
runScenario((setup) => cases[which](setup), setups[which]);
