// Digest in Chromium: the client page loads and keeps polling with the right credentials,
// goes on after its nonce went stale (the server clock jumps a minute), and its images and
// pointer actions arrive; wrong credentials get 401 and no capture pass.
//   node auth-digest.mjs --server <qv-auth-test-server> --bin <runtime folder>
import assert from 'node:assert/strict';

import {args, AuthServer, expectClickArrives, expectRefusedJson, openCountedClient, pollUntil} from './auth-server.mjs';
import {launch} from './lib/browser.mjs';

const opt = args();
const server = await new AuthServer(opt('server'), opt('bin')).start();
let browser = null;
let failed = false;
try {
  const win = Number((await server.command('window 20 20 420 320')).split(' ')[1]);
  await server.auth('Digest', 'test', 'secret');

  browser = await launch({httpCredentials: {username: 'test', password: 'secret'}});
  const {page, counts} = await openCountedClient(browser, server);
  await pollUntil(server, win, () => counts.answered, 5, 'before the nonce went stale');

  await server.command('advance 61000');
  const before = counts.answered;
  await pollUntil(server, win, () => counts.answered, before + 5, 'after the nonce went stale');

  await expectClickArrives(server, page);
  await browser.close();

  browser = await launch({httpCredentials: {username: 'Test', password: 'secret'}});
  const answer = await expectRefusedJson(browser, server);
  assert.match(
      await answer.headerValue('www-authenticate'), /^Digest realm="DigestAuth", qop="auth"/);
  assert.ok(counts.images > 0, 'no image was fetched');
  console.log(`PASS (${counts.answered} answers, ${counts.images} images)`);
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  if (browser) await browser.close();
  await server.stop();
}
process.exit(failed ? 1 : 0);
