// Time to exact of a photo over the viewer stream: a photo-like window is drawn anew on the
// X server, the stream sends it as JPEG and, once it has rested for stream-heal (300 ms),
// again losslessly. Per trial, from the end of the drawing (the test window answers once the
// X server has it) until the page's canvas holds exactly the X server's pixels, watched in
// the page on every animation frame; and until its first (JPEG) picture.
//   node bench/stream-enc/heal-time.mjs --bin build-release/bin [--trials 20]
import {openClient} from '../../tests/browser/lib/client.mjs';
import {args, runScenario, step} from '../../tests/browser/lib/harness.mjs';

const {opt} = args();
const trials = Number(opt('trials', 20));
const W = 320, H = 240;

function summary(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${s[s.length - 1]} ms (n=${s.length})`;
}

// The window's client pixels on the X server, as RGB.
async function xPixels(desktop, origin) {
  const shot = await desktop.screenshot();
  const out = new Uint8Array(W * H * 3);
  for (let y = 0; y < H; y++)
    out.set(shot.rgb.subarray(((origin.y + y) * desktop.width + origin.x) * 3,
                              ((origin.y + y) * desktop.width + origin.x + W) * 3),
            y * W * 3);
  return Array.from(out);
}

// In the page: resolves with {first, exact} (Date.now()) once the window's pixels (screen
// rectangle at origin, on the page's screen) differ from what they were at the start, and
// once they equal want.
function watch(page, origin, want) {
  return page.evaluate(([origin, want, w, h]) => new Promise((resolve) => {
    const read = () => window.QV.client.renderer.screenPixels(origin.x, origin.y, w, h);
    const before = read();
    let first = null;
    const end = Date.now() + 5000;
    function check() {
      const now = read();
      let same = true, changed = false;
      for (let i = 0, j = 0; i < now.length; i += 4, j += 3) {
        if (now[i] !== want[j] || now[i + 1] !== want[j + 1] || now[i + 2] !== want[j + 2])
          same = false;
        if (!changed && now[i] !== before[i]) changed = true;
      }
      if (changed && first === null) first = Date.now();
      if (same || Date.now() > end) return resolve({first, exact: same ? Date.now() : null});
      requestAnimationFrame(check);
    }
    requestAnimationFrame(check);
  }), [origin, want, W, H]);
}

runScenario(async ({desktop, server, windows, context}) => {
  const xid = await windows.open('photo', 100, 100, W, H, 'ffffff');
  await windows.send('photo photo 1');
  const page = await openClient(context, `${server.url}?stream=true`);
  const origin = await desktop.origin(xid);
  const exact = [], first = [];
  for (let i = 0; i < trials + 1; i++) {
    // The picture the next drawing makes, read from the X server beforehand.
    await windows.send(`photo photo ${i + 2}`);
    const want = await xPixels(desktop, origin);
    await windows.send(`photo photo 1`);
    await new Promise((r) => setTimeout(r, 1000));  // healed, resting
    const watching = watch(page, origin, want);
    const drawn = Date.now();
    await windows.send(`photo photo ${i + 2}`);
    const done = Date.now();
    const r = await watching;
    const images = await page.evaluate(() => JSON.stringify(window.QV.client.link.streamStats.images));
    if (i === 0) continue;  // warm-up
    if (r.exact === null) throw new Error(`trial ${i}: never exact within 5 s`);
    exact.push(r.exact - done);
    if (r.first !== null) first.push(r.first - done);
    step(`trial ${i}: first picture ${r.first - done} ms, exact ${r.exact - done} ms (drawing ${
        done - drawn} ms) ${images}`);
  }
  console.log(`first picture (JPEG): ${summary(first)}`);
  console.log(`time to exact (healed): ${summary(exact)}`);
});
