#!/usr/bin/env node
// Our workloads beside the shared harness's, through its peer adapters, scene and measures:
//   node workloads.js --harness DIR --peer NAME|PATH --display N [--out F] [--seconds 30]
//        [--trials 12] [--rate 80] [--only typing,windows,heal,busy,scroll] [--trace PREFIX]
//        [--profile PREFIX]
// typing: the harness's typed line (page detection - X-side probe); windows: one of 30 small
// windows repainted; heal: a photo-like picture until the page shows it exactly; busy: xterm B printing a line every ~20 ms; scroll: an xterm scrolling
// RATE lines a second, with the page's visible updates and its lag behind the X server.
// With QV_LINK_CLIENT_NS and QV_LINK_SERVER_ADDR (link/link.sh up writes them; run this
// inside the server's namespace) the browser runs in the client's namespace and reaches the
// server's port through a relay on each side of the link. Logs go to stderr.
// --trace PREFIX: a Chromium trace of each busy or scroll phase, PREFIX-NAME.json (for
// where-time-goes.js; tracing costs the browser CPU of its own, so not for the CPU figures).
// --profile PREFIX: the page's JavaScript profile of each such phase, PREFIX-NAME.cpuprofile
// (for where-time-goes.js; likewise not for the CPU figures).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawn} = require('child_process');
const readline = require('readline');
const {Extras} = require('./lib/extras');
const {frameWatchInit, lags} = require('./lib/frame-watch');
const cpu = require('./lib/browser-cpu');
const wire = require('./lib/wire');

const {opt, peerFile, harnessModules, log, CHROME_ARGS} = require('../lib/harness-script');

const HARNESS = path.resolve(opt('harness', '/tmp/quorvel-bench-stream'));
const PEER_ARG = opt('peer', 'x11vnc-novnc');
const PEER_FILE = peerFile(HARNESS, PEER_ARG);
const PEER = path.basename(PEER_ARG, '.js');
const DISPLAY = +opt('display', 0);
const SECONDS = +opt('seconds', 30);
const TRIALS = +opt('trials', 12);
const RATE = +opt('rate', 80);
const ONLY = opt('only', 'typing,windows,heal,busy,scroll').split(',');
const TRACE = opt('trace', '');
const PROFILE = opt('profile', '');
const TRACE_CATEGORIES = ['toplevel', 'blink', 'cc', 'gpu', 'viz', 'v8', 'devtools.timeline',
                          'disabled-by-default-devtools.timeline'];
const OUT = opt('out', path.join(HARNESS, 'results', 'workloads-' + PEER + '.json'));
const LINK = process.env.QV_LINK_CLIENT_NS ? {
  clientNs: process.env.QV_LINK_CLIENT_NS,
  serverAddr: process.env.QV_LINK_SERVER_ADDR,
  rate: process.env.QV_LINK_RATE,
  oneWayDelayMs: +process.env.QV_LINK_ONE_WAY_DELAY_MS,
} : null;
const known = new Set(['typing', 'windows', 'heal', 'busy', 'scroll']);
for (const o of ONLY) {
  if (!known.has(o)) {
    console.error(`workloads: unknown workload ${o} (known: ${[...known].join(', ')})`);
    process.exit(2);
  }
}
if (!DISPLAY || !(SECONDS > 0) || !(TRIALS > 0) || !(RATE > 0)) {
  console.error('workloads: --display N is needed; --seconds, --trials and --rate must be > 0');
  process.exit(2);
}

const {chromium, Scene, sleep, M} = harnessModules(HARNESS);
const LOGDIR = path.join(HARNESS, 'logs', path.basename(OUT, '.json'));  // one per run
fs.mkdirSync(LOGDIR, {recursive: true});
fs.mkdirSync(path.dirname(OUT), {recursive: true});
const VIEWPORT = {width: 1920, height: 1080};

// A child whose stdout lines are collected; done() resolves with them at exit.
function collect(cmd, args, env = process.env) {
  const p = spawn(cmd, args, {env, stdio: ['ignore', 'pipe', 'inherit']});
  const lines = [];
  readline.createInterface({input: p.stdout}).on('line', (l) => lines.push(l));
  const exited = new Promise((resolve) => p.on('exit', () => resolve()));
  return {p, lines, done: () => exited.then(() => lines)};
}

function pingSummary(lines) {
  const rtt = lines.map((l) => /time=([\d.]+) ms/.exec(l)).filter((m) => m).map((m) => +m[1]);
  return M.summary(rtt);
}

// the relays of the link: one in the client's namespace on the port the page asks for, one
// here (the server's namespace) on the link's address, to the server's loopback port
async function relay(port) {
  const forward = path.join(__dirname, 'link', 'forward.js');
  const start = (args) => new Promise((resolve, reject) => {
    const p = spawn(args[0], args.slice(1), {stdio: ['ignore', 'pipe', 'inherit']});
    readline.createInterface({input: p.stdout}).on('line', (l) => {
      const m = /^listening .*:(\d+)$/.exec(l);
      if (m) resolve({p, port: +m[1]});
    });
    p.on('exit', (c) => reject(new Error(`relay ${args.join(' ')} exited ${c}`)));
  });
  const near = await start(['node', forward, `${LINK.serverAddr}:0`, `127.0.0.1:${port}`]);
  const far = await start(['ip', 'netns', 'exec', LINK.clientNs, 'node', forward,
                           `127.0.0.1:${port}`, `${LINK.serverAddr}:${near.port}`]);
  return [far.p, near.p];
}

function linkPing(count) {
  return collect('ip', ['netns', 'exec', LINK.clientNs, 'ping', '-n', '-i', '0.2', '-c',
                        String(count), LINK.serverAddr]);
}

async function main() {
  const res = {meta: {}, link: null};
  const scene = new Scene(DISPLAY);
  const extras = new Extras(DISPLAY, HARNESS, scene.stateDir);
  const peer = require(PEER_FILE)({display: DISPLAY, logDir: LOGDIR});
  let browser = null, relays = [];
  const cleanup = async () => {
    try {
      if (browser) await browser.close();
    } catch (e) {
    }
    for (const p of relays) p.kill('SIGTERM');
    try {
      await peer.stop();
    } catch (e) {
    }
    try {
      await extras.stop();
    } catch (e) {
    }
    try {
      await scene.stop();
    } catch (e) {
    }
  };
  process.on('SIGINT', async () => {
    await cleanup();
    process.exit(130);
  });
  try {
    log('scene start :' + DISPLAY);
    await scene.start();
    await extras.start();
    log('peer start');
    await peer.start();
    if (LINK) relays = await relay(peer.serverPort);
    browser = await chromium.launch({
      executablePath: LINK ? path.join(__dirname, 'link', 'chromium-in-ns.sh') : '/usr/bin/chromium',
      headless: true,
      args: CHROME_ARGS,
      env: {...process.env},
    });
    const context = await browser.newContext({viewport: VIEWPORT, deviceScaleFactor: 1});
    const page = await context.newPage();
    await page.addInitScript(peer.samplerInit);
    await page.addInitScript(M.pageDetector);
    await page.addInitScript(frameWatchInit);
    const consoleLog = fs.createWriteStream(path.join(LOGDIR, 'page-console.log'));
    page.on('console', (m) => consoleLog.write(`${Date.now()} ${m.type()} ${m.text()}\n`));
    page.on('pageerror', (e) => consoleLog.write(`${Date.now()} pageerror ${e.message}\n`));
    const cdp = await new M.CdpBytes().attach(page);
    const profiler = PROFILE ? await context.newCDPSession(page) : null;
    await page.goto(peer.url());
    try {
      await peer.ready(page);
    } catch (e) {
      // seen once with xpra over the link: the page loaded, its connection never completed
      log(`page not ready (${e.message.split('\n')[0]}); loading it again`);
      await page.reload();
      await peer.ready(page);
    }
    await sleep(2000);
    res.meta = {
      peer: peer.name, commands: peer.commands, date: new Date().toISOString(), display: DISPLAY,
      seconds: SECONDS, trials: TRIALS, rate: RATE, cpus: os.cpus().length, kernel: os.release(),
      versions: {...peer.versions(), chromium: browser.version()}, chromeArgs: CHROME_ARGS,
      scroll: extras.scroll, small: extras.small.map(({x, y, w, h}) => ({x, y, w, h})),
    };
    if (LINK) {
      res.link = {...LINK, idle_rtt_ms: pingSummary(await linkPing(20).done())};
      log('link idle rtt', res.link.idle_rtt_ms.median);
    }
    const serverPids = peer.pids();
    const serverCpu = () => {
      const o = {};
      for (const [k, pid] of Object.entries(serverPids))
        o[k] = M.cpuSeconds(pid, !!(peer.treeFor || {})[k]);
      return o;
    };
    const cpuDelta = (a, b) => {
      const o = {total: 0};
      for (const k of Object.keys(a)) {
        o[k] = Math.round((b[k] - a[k]) * 1000) / 1000;
        o.total += o[k];
      }
      o.total = Math.round(o.total * 1000) / 1000;
      return o;
    };
    const xvfb = scene.pids().xvfb;

    // ------------------------------------------------------------ the harness's typed line
    if (ONLY.includes('typing')) {
      scene.focusTyping();
      await sleep(300);
      const reg = scene.typingRegion();
      const L = {mc: [], raf: [], bytes: [], messages: [], raw: []};
      for (let i = 0; i < TRIALS + 2; i++) {
        await page.evaluate((s) => window.__anchor.arm(s), {mode: 'diff', ...reg, tol: 32, timeoutMs: 5000});
        const xp = await scene.armDiff(reg, 32, 5000);
        const b0 = wire.snap(M, cdp, peer.serverPort);
        await scene.typeLine('echo anchor trial ' + String(i).padStart(2, '0'));
        const x = await xp.done;
        const r = await page.evaluate(() => window.__anchor.pending);
        await sleep(400);
        const d = wire.delta(M, b0, wire.snap(M, cdp, peer.serverPort));
        await scene.clearLine();
        await sleep(400);
        if (i >= 2) {
          L.mc.push(r.mc !== null && !x.timeout ? r.mc - x.t : null);
          L.raf.push(r.raf !== null && !x.timeout ? r.raf - x.t : null);
          L.bytes.push(d.bytes);
          // Messages a line takes over a WebSocket (the updates of our stream).
          L.messages.push(d.ws_frames);
          L.raw.push(d);
        }
        log(`typing ${i}: mc=${r.mc !== null ? (r.mc - x.t).toFixed(1) : 'TO'} raf=${
            r.raf !== null ? (r.raf - x.t).toFixed(1) : 'TO'} bytes=${d.bytes} (${d.counter}) ws messages=${
            d.ws_frames}`);
      }
      res.typing = {latency_mc_ms: M.summary(L.mc), latency_raf_ms: M.summary(L.raf),
                    bytes: M.summary(L.bytes), ws_messages: M.summary(L.messages), raw: L.raw};
    }

    // ------------------------------------------------------------ one of 30 small windows
    if (ONLY.includes('windows')) {
      const L = {mc: [], bytes: [], raw: []};
      for (let i = 0; i < TRIALS + 2; i++) {
        const k = (i * 7) % extras.small.length, s = extras.small[k];
        const c = [(i * 97 + 40) % 256, (i * 53 + 120) % 256, (i * 181 + 200) % 256];
        await page.evaluate((a) => window.__anchor.arm(a),
                            {mode: 'match', x: s.x, y: s.y, w: s.w, h: s.h, rgb: c, tol: 8, step: 2,
                             timeoutMs: 5000});
        const b0 = wire.snap(M, cdp, peer.serverPort);
        const f = await extras.fill(k, c);
        const r = await page.evaluate(() => window.__anchor.pending);
        await sleep(400);
        const d = wire.delta(M, b0, wire.snap(M, cdp, peer.serverPort));
        if (i >= 2) {
          L.mc.push(r.mc !== null ? r.mc - f.t1 : null);
          L.bytes.push(d.bytes);
          L.raw.push({window: k, ...d});
        }
        log(`window ${k}: mc=${r.mc !== null ? (r.mc - f.t1).toFixed(1) : 'TO'} bytes=${d.bytes} (${d.counter})`);
        await sleep(200);
      }
      res.windows = {latency_mc_ms: M.summary(L.mc), bytes: M.summary(L.bytes), raw: L.raw};
    }

    // ------------------------------------------------------------ photo-like picture, healed
    if (ONLY.includes('heal')) {
      const ph = extras.photo, grid = [];
      for (let j = 0; j < 12; j++)
        for (let i = 0; i < 16; i++) grid.push([ph.x + 8 + i * 16, ph.y + 8 + j * 16]);
      const L = {near: [], exact: [], bytes: [], worst: [], raw: []};
      for (let i = 0; i < TRIALS; i++) {
        const seed = i + 1;
        await extras.draw(seed);
        await sleep(100);
        const truth = (await scene.pixels(grid)).map((c, k) => [...grid[k], ...c]);
        await extras.draw(1000 + seed);  // a different picture first, so the change is whole
        await sleep(1500);
        const b0 = wire.snap(M, cdp, peer.serverPort);
        const watch = page.evaluate((s) => window.__anchor.watchPoints(s), {points: truth, tol: 24, ms: 5000});
        await sleep(50);
        const f = await extras.draw(seed);
        const r = await watch;
        await sleep(400);
        const d = wire.delta(M, b0, wire.snap(M, cdp, peer.serverPort));
        L.near.push(r.near !== null ? Math.max(0, r.near - f.t1) : null);
        L.exact.push(r.exact !== null ? Math.max(0, r.exact - f.t1) : null);
        L.worst.push(r.worst);
        L.bytes.push(d.bytes);
        L.raw.push(d);
        log(`heal ${i}: within 24 at ${r.near !== null ? (r.near - f.t1).toFixed(0) : 'never'} exact at ${
            r.exact !== null ? (r.exact - f.t1).toFixed(0) : 'never (off by ' + r.worst + ')'} bytes=${d.bytes}`);
      }
      res.heal = {def: `${grid.length} grid points of a 256x192 photo-like picture, first frame within 24 and first frame exact, from XSync; watched 5 s`,
                  near_ms: M.summary(L.near), exact_ms: M.summary(L.exact), bytes: M.summary(L.bytes),
                  worst_at_end: L.worst, raw: L.raw};
    }

    // a phase of SECONDS: server, browser and Xvfb CPU and the wire bytes across it
    const phase = async (name, start, during) => {
      await sleep(1500);
      const a = {t: Date.now(), server: serverCpu(), browser: cpu.snapshot(M), xvfb: M.cpuSeconds(xvfb),
                 wire: wire.snap(M, cdp, peer.serverPort)};
      const extra = during ? during() : null;
      if (TRACE) await browser.startTracing(page, {categories: TRACE_CATEGORIES});
      if (PROFILE) {
        await profiler.send('Profiler.enable');
        await profiler.send('Profiler.setSamplingInterval', {interval: 200});
        await profiler.send('Profiler.start');
      }
      start();
      await sleep(SECONDS * 1000);
      if (TRACE) fs.writeFileSync(`${TRACE}-${name}.json`, await browser.stopTracing());
      if (PROFILE) {
        const {profile} = await profiler.send('Profiler.stop');
        fs.writeFileSync(`${PROFILE}-${name}.cpuprofile`, JSON.stringify(profile));
      }
      const b = {t: Date.now(), server: serverCpu(), browser: cpu.snapshot(M), xvfb: M.cpuSeconds(xvfb),
                 wire: wire.snap(M, cdp, peer.serverPort)};
      const o = {seconds: (b.t - a.t) / 1000, server_cpu_s: cpuDelta(a.server, b.server),
                 browser_cpu_s: cpu.delta(a.browser, b.browser),
                 xvfb_cpu_s: Math.round((b.xvfb - a.xvfb) * 1000) / 1000,
                 wire: wire.delta(M, a.wire, b.wire)};
      o.bytes = o.wire.bytes;
      o.bytes_per_s = Math.round(o.bytes / o.seconds);
      if (extra) Object.assign(o, await extra);
      res[name] = o;
      log(name, JSON.stringify({...o, browser_cpu_s: {...o.browser_cpu_s, pids: undefined}}).slice(0, 600));
    };

    if (ONLY.includes('busy')) await phase('busy', () => scene.busyText(SECONDS));

    if (ONLY.includes('scroll')) {
      const sp = extras.scroll.probe;
      await phase('scroll', () => extras.scrollFor(RATE, SECONDS), async () => {
        const probe = collect(path.join(HARNESS, 'lineprobe'),
                              [sp.x0, sp.y, sp.step, sp.bits, SECONDS + 2, 1000].map(String), scene.env);
        const pinger = LINK ? linkPing(Math.floor(SECONDS * 5) - 2) : null;
        const seen = await page.evaluate((s) => window.__anchor.watchNumber(s),
                                          {...sp, ms: SECONDS * 1000 + 1000});
        const x = (await probe.done()).filter((l) => l.startsWith('v ')).map((l) => l.split(' ').slice(1).map(Number));
        const from = seen.start + 1000, to = seen.end - 1000;  // steady state only
        const lag = lags(x, seen.changes, from, to, RATE);
        const inside = (list) => list.filter(([t]) => t >= from && t <= to).length;
        const span = (to - from) / 1000;
        return {
          page_updates_per_s: Math.round(inside(seen.changes) / span * 10) / 10,
          x_updates_per_s: Math.round(inside(x) / span * 10) / 10,
          page_frames_per_s: Math.round(seen.frames / ((seen.end - seen.start) / 1000) * 10) / 10,
          lag_ms: {...M.summary(lag), p99: M.quantile(lag.filter((v) => v !== null), 0.99)},
          rtt_under_load_ms: pinger ? pingSummary(await pinger.done()) : null,
          samples: {x, page: seen.changes},
        };
      });
    }
    fs.writeFileSync(OUT, JSON.stringify(res, null, 1));
    log('wrote', OUT);
  } finally {
    await cleanup();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
