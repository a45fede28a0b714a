// NTLM in Chromium against a user file: the client page loads and keeps polling, every
// request completing a handshake of its own; a wrong password gets 401 and the status line
// shows the logon failure.
//   node auth-ntlm.mjs --server <qv-auth-test-server> --bin <runtime folder> [--polls N]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {args, AuthServer, pollUntil} from './auth-server.mjs';
import {launch} from './lib/browser.mjs';

const opt = args();
const polls = Number(opt('polls', '40'));
const server = await new AuthServer(opt('server'), opt('bin')).start();
const userFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'qv-ntlm-')), 'users');
fs.writeFileSync(userFile, 'WORKGROUP:alice:Wonder1and\n');
let browser = null;
let failed = false;
try {
  const win = Number((await server.command('window 20 20 420 320')).split(' ')[1]);
  await server.auth('NTLM', '', '', userFile);

  browser = await launch({httpCredentials: {username: 'WORKGROUP\\alice', password: 'Wonder1and'}});
  const page = await browser.context.newPage();
  let answered = 0;
  let images = 0;
  page.on('response', (r) => {
    const where = new URL(r.url()).pathname;
    if (where === '/json' && r.status() === 200) answered++;
    if (where === '/img' && r.status() === 200) images++;
  });
  const first = await page.goto(`${server.url}/?canvas=true&embedimg=false`);
  assert.equal(first.status(), 200);
  await pollUntil(server, win, () => answered, polls, 'polling');
  const events = await server.count('mouse');
  await page.mouse.click(100, 100);
  for (let i = 0; i < 100 && (await server.count('mouse')) < events + 2; ++i)
    await new Promise((resolve) => setTimeout(resolve, 50));
  assert.ok((await server.count('mouse')) >= events + 2, 'the click did not arrive');
  assert.deepEqual(
      server.statuses.filter((s) => !s.startsWith('Listening on port')), [],
      'a logon failed on the way');
  await browser.close();

  browser = await launch({httpCredentials: {username: 'WORKGROUP\\alice', password: 'wrong'}});
  const wrong = await browser.context.newPage();
  const passes = await server.count('passes');
  const answer = await wrong.goto(`${server.url}/json?reset`);
  assert.equal(answer.status(), 401);
  assert.equal(await server.count('passes'), passes, 'a refused /json ran a capture pass');
  assert.ok(
      server.statuses.includes('The logon attempt failed. Error: 0x8009030C'),
      `status lines: ${JSON.stringify(server.statuses)}`);
  assert.ok(images > 0, 'no image was fetched');
  console.log(`PASS (${answered} answers, ${images} images)`);
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  if (browser) await browser.close();
  await server.stop();
  fs.rmSync(path.dirname(userFile), {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
