// The canvas page over the viewer stream (/stream): it equals the X server's screenshot
// exactly after recolours, typing, moves, new and closed windows, with its input on the
// stream and no long-poll; it falls back to the long-poll when the upgrade is refused and
// returns to the stream when it can; two pages on streams both stay exact; a photo sent as
// JPEG becomes exact once it rests; a scrolling xterm arrives as copies, for fewer bytes on
// the wire per line than the long-poll's; a window showing again what it showed before is
// drawn from the page's picture cache (reuse operations) and stays exact.
// An update damaged on its way (a corrupt or oversized compressed message) drops the stream.
//   node pages-stream.mjs --bin <runtime folder> --case
//   exact|fallback|two|heal|reuse|scroll|malformed
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {expectPicture, openClient, stageOrigin} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {typeIntoXterm, waitFor} from './lib/keys.mjs';
import {countingRelay} from './lib/relay.mjs';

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
  await typeIntoXterm(context, page, desktop, o, 'echo quorvel');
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
  await page.evaluate(() => {
    window.QV.streamPath = 'stream';
  });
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

// An xterm that shows one of two screens and switches to the other on every Return: the
// second on the alternate screen, the first by leaving it (xterm restores the first screen
// at once, as a full-screen program's exit does). Nothing is echoed, so every return to the
// first screen shows the same pixels.
async function switchingXterm(desktop, title) {
  const screen = (name) =>
      Array
          .from(
              {length: 10},
              (_, i) => `printf '%s\\n' '${name} line ${i}: ${
                  name === 'first' ? 'the quick brown fox' : 'jumps over the lazy dog'}'`)
          .join('; ');
  const script = `stty -echo; clear; ${screen('first')}; while :; do read x; ` +
      `printf '\\033[?1049h\\033[H\\033[2J'; ${screen('second')}; read x; ` +
      `printf '\\033[?1049l'; done`;
  return desktop.xtermRunning(title, '50x12+420+300', script);
}

async function reuse({desktop, server, windows, context}) {
  await scene(desktop, windows);
  const page = await openClient(context, `${server.url}?png=true&stream=true`);
  await waitTransport(page, 'stream', 'the page on the stream');
  await expectAll([page], desktop, 'first picture');
  const stats = () => page.evaluate(() => window.QV.client.link.streamStats);

  step('a gradient covered by one colour and drawn again, twice');
  const rounds = [];
  for (let i = 0; i < 2; i++) {
    await windows.send('fill grad 0 0 300 240 ffffff');
    await expectAll([page], desktop, `the gradient covered (${i + 1})`);
    const before = await stats();
    await windows.send('gradient grad');
    await expectAll([page], desktop, `the gradient again (${i + 1})`);
    const after = await stats();
    rounds.push({reuses: after.reuses - before.reuses, bytes: after.bytes - before.bytes});
  }
  step(`gradient drawn again: ${JSON.stringify(rounds)}`);
  // The second time the changed area is the same as the first: every tile is held. 300 x 240
  // cut on the grid are at least 5 x 4 tiles.
  assert.ok(rounds[1].reuses >= 20, 'the gradient drawn again was sent anew');
  // Nothing but the names (11 bytes each) and the records around them: no pixels.
  assert.ok(
      rounds[1].bytes < rounds[1].reuses * 11 + 300,
      `the gradient drawn again cost ${rounds[1].bytes} bytes`);

  step('an xterm switching between two screens');
  const xid = await switchingXterm(desktop, 'qv-switch');
  await desktop.x('xdotool', ['windowactivate', '--sync', String(xid)]);
  await expectAll([page], desktop, 'the first screen');
  const counts = [];
  for (let i = 0; i < 6; i++) {
    const before = await stats();
    await desktop.x('xdotool', ['key', 'Return']);
    await expectAll([page], desktop, `switch ${i + 1}`);
    const after = await stats();
    counts.push({reuses: after.reuses - before.reuses, bytes: after.bytes - before.bytes});
  }
  step(`per switch: ${JSON.stringify(counts)}`);
  // The second switch is the first full repaint of the first screen; the fourth and the
  // sixth repaint it again, with the same changed area: held by the page.
  for (const i of [3, 5]) assert.ok(counts[i].reuses > 0, `no reuse at switch ${i + 1}`);
  assert.equal((await stats()).fallbacks, 0, 'the page fell back to the long-poll');
}

// An xterm that prints the given number of numbered lines, 80 a second, once the file go
// exists, and makes the file done when it has printed them.
async function scrollingXterm(desktop, title, geometry, go, done, lines) {
  const script =
      `while [ ! -e '${go}' ]; do sleep 0.05; done; i=1; while [ $i -le ${lines} ]; do ` +
      `echo "line $i of the scroll: the quick brown fox jumps over the lazy dog $i"; ` +
      `i=$((i+1)); sleep 0.0125; done; touch '${done}'; exec sleep 100000`;
  await desktop.xtermRunning(title, geometry, script);
}

async function scroll({desktop, server, windows, context}) {
  const LINES = 160;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-scroll-'));
  const go = path.join(dir, 'go'), done = path.join(dir, 'done');
  const relays = [];
  try {
    await scrollingXterm(desktop, 'qv-scroll', '80x24+30+30', go, done, LINES);
    const streamRelay = await countingRelay(server.port);
    const pollRelay = await countingRelay(server.port);
    relays.push(streamRelay, pollRelay);
    const streamPage = await openClient(context, `${streamRelay.url}?png=true&stream=true`);
    const pollPage = await openClient(context, `${pollRelay.url}?png=true&stream=false`);
    await waitTransport(streamPage, 'stream', 'the page on the stream');
    await waitTransport(pollPage, 'poll', 'the other page on the long-poll');
    await expectAll([streamPage, pollPage], desktop, 'before the scroll');
    const before = {stream: streamRelay.bytes, poll: pollRelay.bytes};
    const statsBefore = await streamPage.evaluate(() => ({...window.QV.client.link.streamStats}));

    step(`the xterm prints ${LINES} lines at 80 a second`);
    fs.writeFileSync(go, '');
    await waitFor(async () => fs.existsSync(done), 'the end of the scroll', 30000);
    await expectAll([streamPage, pollPage], desktop, 'after the scroll');
    const stats = await streamPage.evaluate(() => ({...window.QV.client.link.streamStats}));
    const perLine = {
      stream: (streamRelay.bytes - before.stream) / LINES,
      poll: (pollRelay.bytes - before.poll) / LINES
    };
    const copies = stats.copies - statsBefore.copies;
    const updates = stats.updates - statsBefore.updates;
    step(
        `stream: ${updates} updates, ${copies} copies, ${perLine.stream.toFixed(0)} B a line ` +
        `on the wire; long-poll: ${perLine.poll.toFixed(0)} B a line`);
    assert.equal(stats.fallbacks, 0, 'the page fell back to the long-poll');
    // Nearly every update of the scroll moves the text: at least half of them carry a copy.
    assert.ok(copies >= updates / 2 && copies > 0, `${copies} copies in ${updates} updates`);
    assert.ok(
        perLine.stream * 4 < perLine.poll,
        `a scrolled line costs ${perLine.stream} B on the stream, ${perLine.poll} B by long-poll`);

    // The page draws a copy as its window canvas onto itself; the xterm only scrolls up, so
    // both directions of an overlapping move are checked here on a canvas of rows.
    const wrong = await streamPage.evaluate(() => {
      const bad = [];
      for (const dy of [-3, 3]) {
        const canvas = document.createElement('canvas');
        canvas.width = 4;
        canvas.height = 12;
        const ctx = canvas.getContext('2d');
        for (let y = 0; y < 12; y++) {
          ctx.fillStyle = `rgb(${y * 20}, 0, 0)`;
          ctx.fillRect(0, y, 4, 1);
        }
        ctx.drawImage(canvas, 0, 3, 4, 6, 0, 3 + dy, 4, 6);
        const px = ctx.getImageData(0, 0, 4, 12).data;
        for (let y = 0; y < 12; y++) {
          const want = y >= 3 + dy && y < 9 + dy ? (y - dy) * 20 : y * 20;
          if (px[y * 16] !== want) bad.push({dy, y, got: px[y * 16], want});
        }
      }
      return bad;
    });
    assert.deepEqual(wrong, [], 'an overlapping copy of a canvas onto itself');
  } finally {
    for (const r of relays) r.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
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

// An update's header, rewritten: flags, the records' length (set by the case), and the rest
// as it came.
function varint(value) {
  const out = [];
  for (; value >= 0x80; value = Math.floor(value / 128)) out.push(0x80 | (value & 0x7f));
  out.push(value);
  return out;
}
function readVarint(bytes, p) {
  let value = 0;
  for (let shift = 0;; shift += 7) {
    const b = bytes[p++];
    value += (b & 0x7f) * 2 ** shift;
    if (!(b & 0x80)) return [value, p];
  }
}
function withLength(message, change) {
  const [size, p] = readVarint(message, 1);
  return Buffer.concat([Buffer.from([message[0], ...varint(change(size))]), message.subarray(p)]);
}

// Updates damaged between the server and the page: the page drops the stream (and takes the
// next one, which starts a new context with the whole picture), never draws them.
async function malformed({desktop, server, windows, context}) {
  await scene(desktop, windows);
  const damages = [
    [
      'a corrupt deflate stream',
      (m) => {
        const [, p] = readVarint(m, 1);
        const out = Buffer.from(m);
        out.fill(0xff, (m[0] & 2) ? readVarint(m, p)[1] : p);  // a reserved block type
        return out;
      }
    ],
    ['records longer than a page inflates', (m) => withLength(m, () => 64 * 1024 * 1024 + 1)],
    ['records inflating to more than announced', (m) => withLength(m, (n) => n - 1)],
    ['records inflating to less than announced', (m) => withLength(m, (n) => n + 1)],
  ];
  let damage = null;
  const page = await context.newPage();
  await page.routeWebSocket(/\/stream/, (ws) => {
    const upstream = ws.connectToServer();
    ws.onMessage((m) => upstream.send(m));
    upstream.onMessage((m) => {
      if (damage && typeof m !== 'string') {
        m = damage(m);
        damage = null;
      }
      ws.send(m);
    });
  });
  await page.goto(`${server.url}?png=true&stream=true`);
  await waitTransport(page, 'stream', 'the page on the stream');
  await expectAll([page], desktop, 'first picture');
  const stats = () => page.evaluate(() => window.QV.client.link.streamStats);
  for (const [i, [what, change]] of damages.entries()) {
    step(what);
    const before = await stats();
    damage = change;
    await windows.send(
        `fill plain ${10 * i} 0 ${10 * i + 10} 10 ${['ff0000', '00ff00', '0000ff', 'ffff00'][i]}`);
    await waitFor(
        async () => (await stats()).failures > before.failures, `${what}: dropped`, 10000);
    await waitFor(async () => (await stats()).opened > before.opened, `${what}: reopened`, 10000);
    await waitTransport(page, 'stream', `${what}: the page back on the stream`);
    await expectAll([page], desktop, `${what}: the next stream`);
  }
}

const cases = {
  exact,
  fallback,
  two,
  heal,
  reuse,
  scroll,
  malformed
};
runScenario((setup) => cases[which](setup));
