#!/usr/bin/env node
// What a page's screen costs the browser per frame, by how it is cut into canvases: a
// 1920x1080 screen of tiles of one size, a 640x16 line of pixels drawn into it at a new
// place about 45 times a second, like a scrolling terminal's new rows; the renderer's and
// the GPU process's CPU seconds over the run (the GPU process composites even with
// --disable-gpu). Plain canvases are all handed to the compositor on every frame; offscreen
// ones (transferControlToOffscreen) only when they changed.
//   node screen-tiles.js --harness DIR [--tiles WxH[,WxH...]] [--plain] [--seconds 15]
//        [--x 20]
// --x: the line's left edge (20: inside the first column of 640-wide tiles; 400: across two).
'use strict';
const path = require('path');

const {opt, harnessModules, CHROME_ARGS} = require('../lib/harness-script');
const cpu = require('./lib/browser-cpu');

const HARNESS = path.resolve(opt('harness', '/tmp/quorvel-bench-stream'));
const TILES = opt('tiles', '1920x1080,960x360,640x360,512x256,256x256').split(',').map((t) => {
  const m = /^(\d+)x(\d+)$/.exec(t);
  if (!m) throw new Error(`--tiles: ${t} is not WxH`);
  return {w: +m[1], h: +m[2]};
});
const PLAIN = process.argv.includes('--plain');
const SECONDS = +opt('seconds', 15);
const X = +opt('x', 20);
const {chromium, M} = harnessModules(HARNESS);

async function run(tile, offscreen) {
  const browser = await chromium.launch(
      {executablePath: '/usr/bin/chromium', headless: true, args: CHROME_ARGS});
  try {
    const page =
        await (await browser.newContext({viewport: {width: 1920, height: 1080}})).newPage();
    await page.setContent('<body style="margin:0"></body>');
    await page.evaluate(({tile, offscreen, left}) => {
      const W = 1920, H = 1080, tiles = [];
      for (let y = 0; y < H; y += tile.h) {
        for (let x = 0; x < W; x += tile.w) {
          const c = document.createElement('canvas');
          c.width = Math.min(tile.w, W - x);
          c.height = Math.min(tile.h, H - y);
          c.style.cssText = `position:absolute;left:${x}px;top:${y}px`;
          document.body.appendChild(c);
          const ctx = (offscreen ? c.transferControlToOffscreen() : c).getContext('2d');
          ctx.fillStyle = '#fff';
          ctx.fillRect(0, 0, c.width, c.height);
          tiles.push({x, y, w: c.width, h: c.height, ctx});
        }
      }
      const line = new ImageData(640, 16);
      for (let i = 0; i < line.data.length; i++) line.data[i] = (i & 3) === 3 ? 255 : (i * 7) & 255;
      let n = 0;
      const tick = () => {
        n++;
        const top = 400 + (n * 16) % 300;
        for (const t of tiles) {
          if (left < t.x + t.w && left + 640 > t.x && top < t.y + t.h && top + 16 > t.y)
            t.ctx.putImageData(line, left - t.x, top - t.y);
        }
        setTimeout(() => requestAnimationFrame(tick), 8);
      };
      requestAnimationFrame(tick);
    }, {tile, offscreen, left: X});
    await new Promise((r) => setTimeout(r, 2000));
    const before = cpu.snapshot(M);
    await new Promise((r) => setTimeout(r, SECONDS * 1000));
    return cpu.delta(before, cpu.snapshot(M));
  } finally {
    await browser.close();
  }
}

(async () => {
  for (const tile of TILES) {
    const s = await run(tile, !PLAIN);
    console.log(`${PLAIN ? 'plain' : 'offscreen'} ${tile.w}x${tile.h}: renderer ${
        s.renderer.toFixed(
            2)} s, gpu ${s.gpu.toFixed(2)} s, both ${(s.renderer + s.gpu).toFixed(2)} s`);
  }
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
