// The canvas page over the viewer stream (/stream): it equals the X server's screenshot
// exactly after recolours, typing, moves, new and closed windows, with its input on the
// stream and no long-poll; it falls back to the long-poll when the upgrade is refused and
// returns to the stream when it can; two pages on streams both stay exact; a photo sent as
// JPEG becomes exact once it rests.
//   node pages-stream.mjs --bin <runtime folder> --case exact|fallback|two|heal
import assert from 'node:assert/strict';

import {expectPicture, openClient, stageOrigin} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {keyboard, waitFor} from './lib/keys.mjs';

const {opt} = args();
const which = opt('case', 'exact');

const transport = (page) => page.evaluate(() => window.QV.client.link.transport());

async function waitTransport(page, want, what) {
  await waitFor(async () => (await transport(page)) === want, what, 15000);
}

// The requests a page makes to the long-poll and input endpoints, by path.
function countRequests(page) {
  const counts = {};
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    counts[path] = (counts[path] || 0) + 1;
  });
  page.on('websocket', (ws) => {
    const path = `ws:${new URL(ws.url()).pathname}`;
    counts[path] = (counts[path] || 0) + 1;
  });
  return counts;
}

async function scene(desktop, windows) {
  await windows.open('plain', 40, 60, 320, 220, '3070c0');
  await windows.send('fill plain 20 20 120 80 f0c020');
  await windows.send('text plain 10 160 Quorvel stream: the quick brown fox');
  await windows.open('grad', 400, 80, 300, 240, 'ffffff');
  await windows.send('gradient grad');
  await windows.open('gone', 100, 330, 200, 120, '40a060');
}

async function expectAll(pages, desktop, what) {
  for (const [i, page] of pages.entries()) {
    const r = await expectPicture(page, desktop, {what: `${what} (page ${i + 1})`});
    step(`${what}: page ${i + 1} exact over ${r.pixels} pixels`);
  }
}

async function changes(pages, desktop, windows) {
  await windows.send('fill plain 0 0 200 200 c03030');
  await windows.send('fill grad 30 30 60 60 102030');
  await expectAll(pages, desktop, 'after recolours');
  await windows.send('move grad 450 140');
  await windows.send('raise plain');
  await expectAll(pages, desktop, 'after a move and a raise');
  await windows.open('late', 700, 40, 200, 150, '8040c0');
  await expectAll(pages, desktop, 'after a new window');
  await windows.send('close gone');
  await expectAll(pages, desktop, 'after a closed window');
}

async function exact({desktop, server, windows, context}) {
  await scene(desktop, windows);
  const xid = await desktop.xterm('qv-xterm', '40x8+420+420', ['$ typed on the stream:']);
  const page = await openClient(context, `${server.url}?png=true&stream=true`);
  const counts = countRequests(page);
  await waitTransport(page, 'stream', 'the page on the stream');
  await expectAll([page], desktop, 'first picture');
  await changes([page], desktop, windows);

  step('type into the xterm through the page');
  const s = await stageOrigin(page);
  const o = await desktop.origin(xid);
  await page.mouse.click(s.x + o.x + 40, s.y + o.y + 30);
  await waitFor(async () => {
    const {stdout} = await desktop.x('xdotool', ['getwindowfocus']);
    return Number(stdout.trim()) === xid;
  }, 'the xterm has the focus');
  const keys = await keyboard(context, page);
  const before = await desktop.screenshot();
  for (const ch of 'echo quorvel') await keys.type(ch);
  await keys.type('Enter');
  // The keys reached the xterm: its text changed on the X server.
  await waitFor(async () => {
    const now = await desktop.screenshot();
    for (let y = o.y; y < o.y + 100; y++)
      for (let x = o.x; x < o.x + 200; x++) {
        const i = (y * desktop.width + x) * 3;
        if (now.rgb[i] !== before.rgb[i]) return true;
      }
    return false;
  }, 'the typed text in the xterm');
  await expectAll([page], desktop, 'after typing');
  const stats = await page.evaluate(() => window.QV.client.link.streamStats);
  step(`stream: ${stats.updates} updates, ${stats.bytes} bytes after decompression`);
  for (const path of ['/json', '/mouse', '/keyboard'])
    assert.equal(counts[path] || 0, 0, `requests of ${path} while on the stream`);
  assert.equal(stats.fallbacks, 0, 'the page fell back to the long-poll');
}

async function fallback({desktop, server, windows, context}) {
  await scene(desktop, windows);
  const page = await context.newPage();
  // The upgrade goes to a path the server refuses (404) until the test lets it through.
  await page.addInitScript(() => {
    window.QV = {streamPath: 'no-stream', streamRetryMs: 1000};
  });
  const counts = countRequests(page);
  await page.goto(`${server.url}?png=true&stream=true`);
  await waitTransport(page, 'poll', 'the page on the long-poll');
  await expectAll([page], desktop, 'first picture (long-poll)');
  await windows.send('fill plain 0 0 200 200 c03030');
  await windows.send('move grad 450 140');
  await expectAll([page], desktop, 'after changes (long-poll)');
  assert.ok(counts['/json'] > 0, 'no long-poll requests');
  assert.ok(counts['ws:/no-stream'] >= 1, 'no refused upgrade');

  step('the upgrade is let through: the page returns to the stream');
  await page.evaluate(() => { window.QV.streamPath = 'stream'; });
  await waitTransport(page, 'stream', 'the page back on the stream');
  const polls = counts['/json'];
  await windows.send('fill grad 30 30 60 60 102030');
  await windows.open('late', 700, 40, 200, 150, '8040c0');
  await expectAll([page], desktop, 'after changes (stream)');
  assert.ok(counts['/json'] - polls <= 1, 'the long-poll goes on beside the stream');
}

async function two({desktop, server, windows, context}) {
  await scene(desktop, windows);
  const pages = [];
  for (let i = 0; i < 2; i++) {
    const page = await openClient(context, `${server.url}?png=true&stream=true`);
    await waitTransport(page, 'stream', `page ${i + 1} on the stream`);
    pages.push(page);
  }
  await expectAll(pages, desktop, 'first picture');
  await changes(pages, desktop, windows);
  step('one page closed: the other stays exact');
  await pages[0].close();
  await windows.send('fill late 10 10 100 100 e06010');
  await expectAll([pages[1]], desktop, 'after the first page closed');
}

// A photo-like window goes as JPEG (the page's default, without png=true) and is sent again
// losslessly once it rests: the page becomes exact, again after the photo changes.
async function heal({desktop, server, windows, context}) {
  await scene(desktop, windows);
  await windows.open('photo', 380, 360, 320, 240, 'ffffff');
  await windows.send('photo photo 1');
  const page = await openClient(context, `${server.url}?stream=true`);
  await waitTransport(page, 'stream', 'the page on the stream');
  const jpegs = async () => (await page.evaluate(() => window.QV.client.link.streamStats)).images;
  await expectPicture(page, desktop, {what: 'first picture, healed', limitMs: 5000});
  const first = await jpegs();
  assert.ok(first.jpeg > 0, `no JPEG for the photo: ${JSON.stringify(first)}`);
  assert.ok(first.png > 0, `no lossless image: ${JSON.stringify(first)}`);
  await windows.send('photo photo 2');
  await windows.send('fill plain 0 0 200 200 c03030');
  await waitFor(async () => (await jpegs()).jpeg > first.jpeg, 'the changed photo as JPEG', 5000);
  const r = await expectPicture(page, desktop, {what: 'the changed photo, healed', limitMs: 5000});
  step(`the changed photo healed: exact over ${r.pixels} pixels; ${JSON.stringify(await jpegs())}`);
}

const cases = {exact, fallback, two, heal};
runScenario((setup) => cases[which](setup));
