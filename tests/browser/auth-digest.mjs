// Digest in Chromium: the client page loads and keeps polling with the right credentials,
// goes on after its nonce went stale (the server clock jumps a minute), and its images and
// pointer actions arrive; wrong credentials get 401 and no capture pass.
//   node auth-digest.mjs --server <qv-auth-test-server> --bin <runtime folder>
import assert from 'node:assert/strict';

import {args, AuthServer, pollUntil} from './auth-server.mjs';
import {launch} from './lib/browser.mjs';

const opt = args();
const server = await new AuthServer(opt('server'), opt('bin')).start();
let browser = null;
let failed = false;
try {
  const win = Number((await server.command('window 20 20 420 320')).split(' ')[1]);
  await server.auth('Digest', 'test', 'secret');

  browser = await launch({httpCredentials: {username: 'test', password: 'secret'}});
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
  await pollUntil(server, win, () => answered, 5, 'before the nonce went stale');

  await server.command('advance 61000');
  const before = answered;
  await pollUntil(server, win, () => answered, before + 5, 'after the nonce went stale');

  const events = await server.count('mouse');
  await page.mouse.click(100, 100);
  for (let i = 0; i < 100 && (await server.count('mouse')) < events + 2; ++i)
    await new Promise((resolve) => setTimeout(resolve, 50));
  assert.ok((await server.count('mouse')) >= events + 2, 'the click did not arrive');
  await browser.close();

  browser = await launch({httpCredentials: {username: 'Test', password: 'secret'}});
  const wrong = await browser.context.newPage();
  const passes = await server.count('passes');
  const answer = await wrong.goto(`${server.url}/json?reset`);
  assert.equal(answer.status(), 401);
  assert.match(
      await answer.headerValue('www-authenticate'), /^Digest realm="DigestAuth", qop="auth"/);
  assert.equal(await server.count('passes'), passes, 'a refused /json ran a capture pass');
  assert.ok(images > 0, 'no image was fetched');
  console.log(`PASS (${answered} answers, ${images} images)`);
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  if (browser) await browser.close();
  await server.stop();
}
process.exit(failed ? 1 : 0);
