// The client page as a test sees it: open it, wait until it has drawn what it received,
// and compare its picture with the X server's own.
import {setTimeout as sleep} from 'node:timers/promises';

import {decodePng} from './png.mjs';

export async function openClient(context, url) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.QV && window.QV.client, null, {timeout: 10000});
  return page;
}

// Whether the page has drawn every document it received and loaded every image.
export function settled(page) {
  return page.evaluate(() => {
    const c = window.QV.client;
    return c.link.stats.documents > 0 && c.link.stats.pending === 0 && c.renderer.loading() === 0;
  });
}

export function linkState(page) { return page.evaluate(() => window.QV.client.link.stats.state); }

// Page position of the desktop's origin.
export function stageOrigin(page) {
  return page.evaluate(() => {
    const r = document.getElementById('qv-stage').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height};
  });
}

// Compares the page with the X server's screenshot wherever a top-level window lies, or
// over the whole screen (whole): {pixels, mismatched, mae (per channel, 0..255), worst:
// {x, y, page, x11}}. With dpr, the page's screenshot is taken in device pixels, and every
// one of them is compared with the desktop pixel it shows.
export async function comparePicture(page, desktop, {whole = false, dpr = 1} = {}) {
  const [x11, rects, origin] =
      await Promise.all([desktop.screenshot(), desktop.topLevels(), stageOrigin(page)]);
  const shot = decodePng(await page.screenshot({
    clip: {x: origin.x, y: origin.y, width: desktop.width, height: desktop.height},
    animations: 'disabled',
    caret: 'initial',
    scale: dpr === 1 ? 'css' : 'device',
  }));
  const mask = new Uint8Array(desktop.width * desktop.height);
  if (whole) mask.fill(1);
  for (const r of whole ? [] : rects) {
    for (let y = r.top; y < r.bottom; y++)
      mask.fill(1, y * desktop.width + r.left, y * desktop.width + r.right);
  }
  let pixels = 0, mismatched = 0, sum = 0, worst = null, worstDiff = -1;
  const sw = desktop.width * dpr;
  for (let i = 0; i < mask.length; i++) {
    if (!mask[i]) continue;
    const x = i % desktop.width, y = Math.floor(i / desktop.width);
    const o = i * 3;
    for (let k = 0; k < dpr * dpr; k++) {
      const s = ((y * dpr + Math.floor(k / dpr)) * sw + x * dpr + (k % dpr)) * 3;
      pixels++;
      const d0 = Math.abs(shot.rgb[s] - x11.rgb[o]);
      const d1 = Math.abs(shot.rgb[s + 1] - x11.rgb[o + 1]);
      const d2 = Math.abs(shot.rgb[s + 2] - x11.rgb[o + 2]);
      sum += d0 + d1 + d2;
      const d = Math.max(d0, d1, d2);
      if (d) mismatched++;
      if (d > worstDiff) {
        worstDiff = d;
        worst =
            {x, y, page: [...shot.rgb.subarray(s, s + 3)], x11: [...x11.rgb.subarray(o, o + 3)]};
      }
    }
  }
  return {pixels, mismatched, mae: pixels ? sum / (pixels * 3) : 0, worst, windows: rects.length};
}

// Waits (bounded) until the page shows the desktop: exactly when maxMae is 0, else within
// that mean absolute error. Returns the last comparison.
export async function expectPicture(
    page, desktop, {maxMae = 0, limitMs = 15000, what = 'picture', whole = false, dpr = 1} = {}) {
  const end = Date.now() + limitMs;
  let last = null;
  while (Date.now() < end) {
    if (await settled(page)) {
      last = await comparePicture(page, desktop, {whole, dpr});
      const ok = maxMae === 0 ? last.mismatched === 0 : last.mae <= maxMae;
      if (ok && last.pixels > 0) return last;
    }
    await sleep(200);
  }
  throw new Error(`${what}: the page does not show the desktop: ${JSON.stringify(last)}`);
}
