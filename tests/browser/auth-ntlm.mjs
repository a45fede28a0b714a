// NTLM in Chromium against a user file: the client page loads and keeps polling, every
// request completing a handshake of its own; a wrong password gets 401 and the status line
// shows the logon failure.
//   node auth-ntlm.mjs --server <qv-auth-test-server> --bin <runtime folder> [--polls N]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {args, AuthServer, expectClickArrives, expectRefusedJson, openCountedClient, pollUntil} from './auth-server.mjs';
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
  const {page, counts} = await openCountedClient(browser, server);
  await pollUntil(server, win, () => counts.answered, polls, 'polling');
  await expectClickArrives(server, page);
  assert.deepEqual(
      server.statuses.filter((s) => !s.startsWith('Listening on port')), [],
      'a logon failed on the way');
  await browser.close();

  browser = await launch({httpCredentials: {username: 'WORKGROUP\\alice', password: 'wrong'}});
  const answer = await expectRefusedJson(browser, server);
  assert.ok(
      server.statuses.includes('The logon attempt failed. Error: 0x8009030C'),
      `status lines: ${JSON.stringify(server.statuses)}`);
  assert.ok(counts.images > 0, 'no image was fetched');
  console.log(`PASS (${counts.answered} answers, ${counts.images} images)`);
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  if (browser) await browser.close();
  await server.stop();
  fs.rmSync(path.dirname(userFile), {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
