// The stream's picture cache of the page (qv-stream-cache.js) on its own in Chromium, fed
// with store and reuse operations made here, against a model of the format's meaning: a
// store keeps the window's pixels of its rectangle under its id (replacing what the id
// held), a reuse draws them; operations are checked when read and drawn later in order;
// ids, sizes and places that the cache cannot follow are refused.
//   node pages-stream-cache.mjs --pages <source folder of the pages>
import assert from 'node:assert/strict';
import path from 'node:path';

import {launch} from './lib/browser.mjs';
import {args, step} from './lib/harness.mjs';

const {opt} = args();
const pagesDir = path.resolve(opt('pages', 'pages'));

const {context, close} = await launch({viewport: {width: 400, height: 300}});
let failed = false;
try {
  const page = await context.newPage();
  await page.setContent('<!DOCTYPE html><html><body></body></html>');
  await page.addScriptTag({path: path.join(pagesDir, 'qv-stream-cache.js')});

  step('a long sequence of stores and reuses, replayed against a model');
  const replay = await page.evaluate(() => {
    const W = 300, H = 200;
    const canvas = document.createElement('canvas');
    canvas.width = W;
    canvas.height = H;
    const ctx = canvas.getContext('2d');
    const model = new Uint8ClampedArray(W * H * 4);  // what the window must show
    const entries = [];                              // id -> {w, h, px}
    let seed = 12345;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed % n;
    };
    const paint = (x, y, w, h) => {  // new pixels: drawn on the canvas and in the model
      const img = new ImageData(w, h);
      for (let i = 0; i < w * h; i++) {
        const v = [random(256), random(256), random(256), 255];
        img.data.set(v, i * 4);
        model.set(v, ((y + Math.floor(i / w)) * W + x + i % w) * 4);
      }
      ctx.putImageData(img, x, y);
    };
    paint(0, 0, W, H);
    const cache = QV.createStreamCache();
    const win = {width: W, height: H};
    let stores = 0, reuses = 0, pending = [];
    for (let step = 0; step < 3000; step++) {
      const choice = random(10);
      const w = 1 + random(64), h = 1 + random(64);
      const x = random(W - w + 1), y = random(H - h + 1);
      if (choice < 2) {
        pending.push(() => paint(x, y, w, h));
      } else if (choice < 5 || !entries.length) {
        // Few ids, so that ids are stored over again and again.
        const id = random(40) * 25;
        const px = [];
        pending.push(cache.store(id, x, y, w, h, win));
        pending.push(() => {
          for (let r = 0; r < h; r++)
            px.push(model.slice(((y + r) * W + x) * 4, ((y + r) * W + x + w) * 4));
        });
        entries[id] = {w, h, px};
        stores++;
      } else {
        const ids = Object.keys(entries);
        const id = Number(ids[random(ids.length)]);
        const e = entries[id];
        const rx = random(W - e.w + 1), ry = random(H - e.h + 1);
        pending.push(cache.reuse(id, rx, ry, e.w, e.h));
        pending.push(() => {
          for (let r = 0; r < e.h; r++) model.set(e.px[r], ((ry + r) * W + rx) * 4);
        });
        reuses++;
      }
      // Read ahead, drawn later: a few operations at a time, in order.
      if (random(4) === 0) {
        for (const op of pending) typeof op === 'function' ? op() : op.paint(ctx);
        pending = [];
      }
    }
    for (const op of pending) typeof op === 'function' ? op() : op.paint(ctx);
    const shown = ctx.getImageData(0, 0, W, H).data;
    let wrong = 0, first = -1;
    for (let i = 0; i < shown.length; i++)
      if (shown[i] !== model[i]) {
        wrong++;
        if (first < 0) first = i >> 2;
      }
    return {stores, reuses, wrong, first};
  });
  assert.equal(replay.wrong, 0, `bytes differ from the model, first at pixel ${replay.first}`);
  assert.ok(replay.stores > 500 && replay.reuses > 500, JSON.stringify(replay));
  step(`exact after ${replay.stores} stores and ${replay.reuses} reuses`);

  step('operations the cache cannot follow are refused when read');
  const refusals = await page.evaluate(() => {
    const win = {width: 100, height: 80};
    const cases = [
      ['reuse of an id that holds nothing', (c) => c.reuse(3, 0, 0, 8, 8)],
      ['reuse of another size', (c) => (c.store(3, 0, 0, 8, 8, win), c.reuse(3, 0, 0, 8, 9))],
      ['store id over 1023', (c) => c.store(1024, 0, 0, 8, 8, win)],
      ['reuse id over 1023', (c) => c.reuse(1024, 0, 0, 8, 8)],
      ['store wider than 64', (c) => c.store(1, 0, 0, 65, 1, win)],
      ['store higher than 64', (c) => c.store(1, 0, 0, 1, 65, win)],
      ['store of nothing', (c) => c.store(1, 0, 0, 0, 5, win)],
      ['store past the right edge', (c) => c.store(1, 93, 0, 8, 8, win)],
      ['store past the bottom', (c) => c.store(1, 0, 73, 8, 8, win)],
    ];
    const accepted = [];
    for (const [what, f] of cases) {
      try {
        f(QV.createStreamCache());
        accepted.push(what);
      } catch (e) {
        // refused, as it must be
      }
    }
    // At the limits: taken.
    const c = QV.createStreamCache();
    c.store(1023, 36, 16, 64, 64, win);
    c.reuse(1023, 0, 0, 64, 64);
    return accepted;
  });
  assert.deepEqual(refusals, [], 'accepted');
  step('refusals');
  console.log('PASS');
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  await close();
}
process.exit(failed ? 1 : 0);
