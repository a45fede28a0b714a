// The page never gets stuck. "restart": the server is killed while a page is connected; the
// page says it cannot reach the server, and once the server runs again it shows the desktop
// by itself, changes made meanwhile included (the new server has its start options: JPEG).
// "denied": the server comes back asking for a login that the browser's credentials do not
// pass; the page says so.
//   node pages-recovery.mjs --bin <runtime folder> --case restart|denied
import assert from 'node:assert/strict';

import {expectPicture, linkState, openClient} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';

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

runScenario(async ({desktop, server, windows, context}) => {
  await windows.open('one', 60, 60, 300, 200, '2050a0');
  await windows.open('two', 420, 120, 260, 220, 'a02050');
  // cached images: the recovery must also fetch images from the restarted server
  const page = await openClient(context, `${server.url}?embedimg=false&png=true`);
  await expectPicture(page, desktop, {what: 'picture before the kill'});
  await waitState(page, 'connected');

  step('server killed');
  await server.kill();
  if (which === 'restart') {
    await waitState(page, 'unreachable');
    assert.match(await messageText(page), /Cannot reach/);
    await windows.send('fill one 10 10 150 100 f0e000');
    await windows.send('move two 400 200');
    step('server started again');
    await server.start(desktop);
    await waitState(page, 'connected', 20000);
    assert.equal(await messageText(page), '');
    await expectPicture(page, desktop, {maxMae: 6, what: 'picture after the restart'});
  } else {
    server.writeSettings({Authentication: 'Digest', User: 'someone', Password: 'right'});
    await server.start(desktop);
    await waitState(page, 'denied', 20000);
    assert.match(await messageText(page), /401/);
  }
}, {browserOptions: {httpCredentials: {username: 'someone', password: 'wrong'}}});
