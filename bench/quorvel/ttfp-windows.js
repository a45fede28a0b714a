#!/usr/bin/env node
// Time to the first full picture, counted only where windows lie. The harness's own figure
// also waits for the root window's colour, which this program never sends (it mirrors
// windows, not the root), so for it that figure never completes. This measures every peer
// the harness's way (same scene, same 24x14 grid, points in solid 17x17 areas, tolerance
// 24, fresh browser context a trial, from navigation start) on the grid points that lie
// inside a top-level window.
//   node ttfp-windows.js --harness DIR --peer NAME|ADAPTER.js --display N [--trials 30] [--out F]
'use strict';
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');

const {opt, peerFile, harnessModules, log, CHROME_ARGS} = require('../lib/harness-script');

const HARNESS = path.resolve(opt('harness', '.'));
const PEER_ARG = opt('peer', 'x11vnc-novnc');
const PEER_FILE = peerFile(HARNESS, PEER_ARG);
const DISPLAY = +opt('display', 91);
const TRIALS = +opt('trials', 30);
const OUT =
    opt('out',
        path.join(HARNESS, 'results', 'ttfp-windows-' + path.basename(PEER_ARG, '.js') + '.json'));
const {chromium, Scene, sleep, M} = harnessModules(HARNESS);

// Viewable InputOutput children of the root: the top-level windows, in root coordinates.
function topLevels(env) {
  const out = execFileSync('xwininfo', ['-root', '-children'], {env, encoding: 'utf8'});
  const rects = [];
  for (const m of out.matchAll(/^\s+(0x[0-9a-f]+)\s/gm)) {
    const info = execFileSync('xwininfo', ['-id', m[1]], {env, encoding: 'utf8'});
    if (!/IsViewable/.test(info) || /InputOnly/.test(info)) continue;
    const n = (k) => +info.match(new RegExp(k + ':\\s+(-?\\d+)'))[1];
    rects.push({
      x: n('Absolute upper-left X'),
      y: n('Absolute upper-left Y'),
      w: n('Width'),
      h: n('Height')
    });
  }
  return rects;
}

async function main() {
  const scene = new Scene(DISPLAY);
  const peer = require(PEER_FILE)({display: DISPLAY, logDir: fs.mkdtempSync('/tmp/qv-ttfp-log-')});
  let browser;
  try {
    await scene.start();
    await peer.start();
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: CHROME_ARGS
    });
    const pts = [];
    for (let j = 0; j < 14; j++)
      for (let i = 0; i < 24; i++) {
        const x = 40 + i * 80, y = 38 + j * 76;
        if (!(x > 1850 && y > 1000)) pts.push([x, y]);
      }
    const truth = await scene.pixels(pts);
    const flat = await scene.flat(pts, 8);
    const wins = topLevels(scene.env);
    const inWindow = (p) => wins.some(
        (r) => p[0] >= r.x + 8 && p[0] < r.x + r.w - 8 && p[1] >= r.y + 8 && p[1] < r.y + r.h - 8);
    const points =
        pts.map((p, k) => [p[0], p[1], ...truth[k]]).filter((p, k) => flat[k] && inWindow(p));
    const criterion = {mode: 'points', points, tol: 24, timeoutMs: 20000};
    log(`${points.length} grid points in solid areas inside ${wins.length} windows`);
    const times = [];
    for (let i = 0; i < TRIALS + 1; i++) {  // trial 0 = warm-up
      const context =
          await browser.newContext({viewport: {width: 1920, height: 1080}, deviceScaleFactor: 1});
      const page = await context.newPage();
      await page.addInitScript((s) => {
        window.__anchorTtfpSpec = s;
      }, criterion);
      await page.addInitScript(peer.samplerInit);
      await page.addInitScript(M.pageDetector);
      await page.goto(peer.url(), {waitUntil: 'commit'});
      await page.waitForFunction(
          () => !!(window.__anchor && window.__anchor.pending), null, {timeout: 20000, polling: 5});
      const r = await page.evaluate(() => window.__anchor.pending);
      const origin = await page.evaluate(() => performance.timeOrigin);
      const t = r.mc !== null ? r.mc - origin : null;
      if (i > 0) times.push(t);
      log(`ttfp-windows ${i}: ${t !== null ? t.toFixed(0) : 'TIMEOUT'} ms`);
      await context.close();
      await sleep(300);
    }
    const res = {
      peer: peer.name,
      points: points.length,
      windows: wins,
      trials: TRIALS,
      ttfp_windows_ms: M.summary(times)
    };
    fs.mkdirSync(path.dirname(OUT), {recursive: true});
    fs.writeFileSync(OUT, JSON.stringify(res, null, 1));
    console.log(`${peer.name}: ttfp over ${points.length} window points: median ${
        res.ttfp_windows_ms.median} ms, p90 ${res.ttfp_windows_ms.p90} ms, n ${
        res.ttfp_windows_ms.n}`);
  } finally {
    try {
      if (browser) await browser.close();
    } catch (e) {
    }
    try {
      await peer.stop();
    } catch (e) {
    }
    try {
      await scene.stop();
    } catch (e) {
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
