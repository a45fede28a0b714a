// The two renderers on their own, fed with frame documents made here, against a model of
// what the page must show: a new window starts white; on a size change the old picture
// keeps its top-left corner and the rest turns white (also when the window grows again
// later); parts are drawn at their place in document order; a reset document starts every
// window white again; a window missing from a document is gone; stacking follows "zidx";
// images covered by later ones are dropped from the page.
//   node pages-renderers.mjs --pages <source folder of the pages>
import assert from 'node:assert/strict';
import path from 'node:path';
import {crc32, deflateSync} from 'node:zlib';

import {launch} from './lib/browser.mjs';
import {args, step} from './lib/harness.mjs';
import {decodePng} from './lib/png.mjs';

const {opt} = args();
const pagesDir = path.resolve(opt('pages', 'pages'));
const BACKGROUND = [0x3c, 0x41, 0x48];
const SIZE = {
  width: 240,
  height: 160
};

function png(w, h, rgb) {
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(w * 3).map((_, i) => rgb[i % 3])]);
  const chunk = (type, body) => {
    const b = Buffer.alloc(12 + body.length);
    b.writeUInt32BE(body.length, 0);
    b.write(type, 4, 'latin1');
    body.copy(b, 8);
    b.writeUInt32BE(crc32(b.subarray(4, 8 + body.length)), 8 + body.length);
    return b;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(Array(h).fill(row)))), chunk('IEND', Buffer.alloc(0))
  ]);
}

const RED = [220, 30, 30], BLUE = [30, 30, 220], GREEN = [30, 200, 60], YELLOW = [240, 220, 0],
      BLACK = [0, 0, 0], WHITE = [255, 255, 255];
const part = (x, y, w, h, rgb) =>
    ({x, y, w, h, rgb, img: 'data:image/png;base64,' + png(w, h, rgb).toString('base64')});
const win = (hwnd, zidx, left, top, width, height, imgs = []) =>
    ({hwnd, zidx, left, top, width, height, imgs});

// The documents, each with the picture the model must then show.
const steps = [
  [
    'first picture, stacked by zidx', true,
    [
      win('1', 1, 10, 10, 100, 80, [part(0, 0, 100, 80, RED)]),
      win('2', 2, 50, 30, 60, 60, [part(10, 10, 20, 20, BLUE)])
    ]
  ],
  [
    'a shrink keeps the top-left, a grow turns white, a missing window is gone', false,
    [win('1', 1, 10, 10, 60, 100)]
  ],
  [
    'growing again shows white, parts in document order', false,
    [win('1', 1, 10, 10, 120, 100, [part(0, 0, 30, 30, GREEN), part(10, 10, 10, 10, YELLOW)])]
  ],
  [
    'a new window, a move and a restack', false,
    [win('1', 3, 20, 20, 120, 100), win('3', 2, 100, 40, 80, 80, [part(0, 0, 80, 80, BLUE)])]
  ],
  [
    'the same picture twice in one document', false,
    [
      win('1', 3, 20, 20, 120, 100, [part(0, 60, 40, 10, GREEN), part(0, 80, 40, 10, GREEN)]),
      win('3', 2, 100, 40, 80, 80)
    ]
  ],
  [
    'pictures seen before, at other places', false,
    [
      win('1', 3, 20, 20, 120, 100, [part(50, 0, 40, 10, GREEN), part(60, 40, 30, 30, GREEN)]),
      win('3', 2, 100, 40, 80, 80, [part(0, 0, 40, 10, GREEN), part(40, 40, 5, 5, BLACK)])
    ]
  ],
  [
    'a reset starts every window white', true,
    [win('1', 1, 20, 20, 120, 100, [part(0, 0, 5, 5, BLACK)]), win('3', 2, 100, 40, 80, 80)]
  ],
];

function model() {
  const wins = new Map();
  const apply = (doc, reset) => {
    for (const w of doc) {
      let m = wins.get(w.hwnd);
      if (!m) m = {pix: []};
      const old = m.pix, oldW = m.width || 0, oldH = m.height || 0;
      m.pix = [];
      for (let y = 0; y < w.height; y++) {
        for (let x = 0; x < w.width; x++) {
          m.pix.push(!reset && x < oldW && y < oldH ? old[y * oldW + x] : WHITE);
        }
      }
      Object.assign(m, {width: w.width, height: w.height, left: w.left, top: w.top, zidx: w.zidx});
      for (const p of w.imgs) {
        for (let y = p.y; y < p.y + p.h; y++) {
          for (let x = p.x; x < p.x + p.w; x++) m.pix[y * m.width + x] = p.rgb;
        }
      }
      wins.set(w.hwnd, m);
    }
    for (const k of [...wins.keys()]) {
      if (!doc.some((w) => w.hwnd === k)) wins.delete(k);
    }
  };
  const picture = () => {
    const out = Array(SIZE.width * SIZE.height).fill(BACKGROUND);
    for (const m of [...wins.values()].sort((a, b) => a.zidx - b.zidx)) {
      for (let y = 0; y < m.height; y++) {
        for (let x = 0; x < m.width; x++) {
          const sx = m.left + x, sy = m.top + y;
          if (sx < SIZE.width && sy < SIZE.height)
            out[sy * SIZE.width + sx] = m.pix[y * m.width + x];
        }
      }
    }
    return out;
  };
  return {apply, picture};
}

// The page's screenshot, and for the canvas renderer what it reads of its screen, against
// the model's picture.
async function expectShown(page, kind, what, want) {
  const origin = await page.evaluate(() => {
    const r = document.getElementById('qv-stage').getBoundingClientRect();
    return {x: r.left, y: r.top};
  });
  const shot = decodePng(await page.screenshot({clip: {...origin, ...SIZE}}));
  for (let i = 0; i < want.length; i++) {
    const got = [...shot.rgb.subarray(i * 3, i * 3 + 3)];
    assert.deepEqual(
        got, want[i], `${kind}: ${what}: pixel ${i % SIZE.width},${Math.floor(i / SIZE.width)}`);
  }
  if (kind !== 'canvas') return;
  // What the page reads of its screen (the bench's sampler) is what it shows; where no
  // window lies, nothing. Across tiles and inside one.
  for (const r
           of [{x: 0, y: 0, w: SIZE.width, h: SIZE.height}, {x: 70, y: 50, w: 20, h: 20},
               {x: 30, y: 30, w: 8, h: 8}]) {
    const read =
        await page.evaluate((r) => Array.from(renderer.screenPixels(r.x, r.y, r.w, r.h)), r);
    for (let i = 0; i < r.w * r.h; i++) {
      const x = r.x + i % r.w, y = r.y + Math.floor(i / r.w), at = want[y * SIZE.width + x];
      const expected = at === BACKGROUND ? [0, 0, 0, 0] : [...at, 255];
      assert.deepEqual(
          read.slice(i * 4, i * 4 + 4), expected, `${kind}: ${what}: read pixel ${x},${y}`);
    }
  }
}

const {context, close} = await launch({viewport: {width: 400, height: 300}});
let failed = false;
try {
  for (const kind of ['canvas', 'images']) {
    const page = await context.newPage();
    await page.setContent(`<!DOCTYPE html><html><body>
      <div id="qv-bar"><button id="qv-fit"></button><span id="qv-dot"></span><span id="qv-status"></span></div>
      <div id="qv-message"></div><div id="qv-holder"><div id="qv-stage"></div></div></body></html>`);
    await page.addStyleTag({path: path.join(pagesDir, 'qv-client.css')});
    await page.addScriptTag({path: path.join(pagesDir, 'qv-view.js')});
    if (kind === 'canvas') await page.addScriptTag({path: path.join(pagesDir, 'qv-screen.js')});
    await page.addScriptTag({path: path.join(pagesDir, `qv-${kind}.js`)});
    await page.evaluate((k) => {
      // Small tiles, so that every step draws across their edges.
      QV.screenTile = {w: 64, h: 48};
      const view = QV.createView();
      window.lost = 0;
      window.renderer = k === 'canvas' ? QV.createCanvasRenderer(view) :
                                         QV.createImagesRenderer(view, () => window.lost++);
      window.show = (doc, reset) => new Promise((resolve) => {
        renderer.prepare(doc, reset, (ok) => {
          renderer.apply(doc, reset);
          const wait = () => renderer.loading() ? setTimeout(wait, 10) : resolve(ok);
          wait();
        });
      });
    }, kind);
    const m = model();
    const run = async (what, reset, wins) => {
      const ok = await page.evaluate(
          ([w, r]) => show({windows: w}, r),
          [wins.map((w) => ({...w, imgs: w.imgs.map(({rgb, ...p}) => p)})), reset]);
      assert.ok(ok, `${kind}: ${what}: an image did not decode`);
      m.apply(wins, reset);
      await expectShown(page, kind, what, m.picture());
      step(`${kind}: ${what}`);
    };
    for (const [what, reset, wins] of steps) await run(what, reset, wins);
    if (kind === 'canvas') {
      // A window that changes draw after draw across the grid's edges gets a tile of its own
      // over the grid: what changes under it, over it and around it still shows, and so
      // does the grid again once the window has moved and its tile is let go.
      const focusTiles = () =>
          page.evaluate(() => document.querySelectorAll('.qv-screen canvas').length);
      const grid = await focusTiles();
      await page.evaluate(() => {
        QV.screenFocus = {draws: 4, gapMs: 60000, idleMs: 60000};
      });
      // Window 4 crosses the grid's edges at x 64 and y 48, between window 1 below it and
      // window 3 over its right edge.
      const below = win('1', 1, 20, 20, 120, 100);
      const over = (imgs = []) => win('3', 3, 100, 40, 80, 80, imgs);
      const busy = (zidx, left, top, imgs) => win('4', zidx, left, top, 60, 50, imgs);
      for (let i = 0; i < 6; i++) {
        const c = [40 * i, 120, 255 - 40 * i];
        await run(
            `a busy window, draw ${i + 1}`, false,
            [below, busy(2, 50, 30, [part(0, 8 * i, 60, 8, c)]), over()]);
      }
      assert.equal(await focusTiles(), grid + 1, 'a tile of its own for the busy window');
      await run('the window over the busy one changes where it covers it', false, [
        below, busy(2, 50, 30, [part(5, 40, 50, 10, GREEN)]), over([part(0, 0, 30, 60, YELLOW)])
      ]);
      await run(
          'the busy window raised over the other', false,
          [below, busy(4, 50, 30, [part(40, 10, 20, 30, BLACK)]), over()]);
      await run(
          'the busy window moves', false,
          [below, busy(4, 120, 70, [part(50, 40, 10, 10, RED)]), over()]);
      await page.evaluate(() => {
        QV.screenFocus.idleMs = 0;
      });
      await run(
          'its tile let go', false,
          [below, busy(4, 120, 70, []), over([part(60, 60, 10, 10, RED)])]);
      assert.equal(await focusTiles(), grid, 'the tile let go');
    }
    if (kind === 'canvas') {
      // More pictures than the page keeps decoded: the oldest are let go, and one of them
      // shown again is decoded again.
      const big = (c) =>
          win('9', 9, 0, 0, 1200, 1200, [{...part(0, 0, 1200, 1200, c), rgb: undefined}]);
      const colours = [];
      for (let i = 0; i < 8; i++) colours.push([i * 30, 250 - i * 30, 90]);
      for (const c of colours) await page.evaluate((w) => show({windows: [w]}, false), big(c));
      const kept = await page.evaluate(() => renderer.keptPixels());
      assert.ok(kept <= 8 * 1024 * 1024, `${kept} pixels kept decoded`);
      assert.ok(await page.evaluate((w) => show({windows: [w]}, false), big(colours[0])));
      const origin = await page.evaluate(() => {
        const r = document.getElementById('qv-stage').getBoundingClientRect();
        return {x: r.left, y: r.top};
      });
      const shot = decodePng(await page.screenshot({clip: {...origin, width: 4, height: 4}}));
      assert.deepEqual(
          [...shot.rgb.subarray(0, 3)], colours[0], 'a picture let go and shown again');
      step('canvas: pictures kept decoded stay within their bound');
    }
    if (kind === 'images') {
      for (let i = 0; i < 20; i++) {
        const c = [i * 10, 100, 200 - i * 5];
        await page.evaluate(
            (w) => show({windows: [w]}, false),
            win('1', 1, 20, 20, 120, 100, [{...part(0, 0, 120, 100, c), rgb: undefined}]));
      }
      const parts = await page.evaluate(() => document.querySelectorAll('.qv-part').length);
      assert.equal(parts, 1, 'covered images stay in the page');
      step('images: covered images are dropped');
    }
    await page.close();
  }
  console.log('PASS');
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  await close();
}
process.exit(failed ? 1 : 0);
