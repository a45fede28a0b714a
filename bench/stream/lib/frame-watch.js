// In-page (page.addInitScript): what each rendered frame shows of the scrolling xterm. For
// the given time a requestAnimationFrame loop reads one row of pixels through the adapter's
// window.__anchor.sampler, decodes the number the row's marks show (as scene/lineprobe.c does
// on the X side) and records every change: [[Date.now(), number], ...].
function frameWatchInit() {
  const A = (window.__anchor = window.__anchor || {});
  A.watchNumber = function(spec) {
    const r = {frames: 0, changes: [], start: Date.now()};
    let last = -1;
    return new Promise((resolve) => {
      const tick = () => {
        const t = Date.now();
        if (t - r.start >= spec.ms) {
          r.end = t;
          resolve(r);
          return;
        }
        r.frames++;
        const d = A.sampler && A.sampler(spec.x0, spec.y, spec.step * spec.bits, 1);
        if (d) {
          let v = 0;
          for (let b = 0; b < spec.bits; b++) {
            const o = Math.floor(b * spec.step + spec.step / 2) * 4;
            v = v * 2 + ((d[o] + d[o + 1] + d[o + 2]) / 3 < 128 ? 1 : 0);
          }
          if (v !== last) {
            r.changes.push([t, v]);
            last = v;
          }
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  };
  // Until every point [x, y, r, g, b] shows its colour exactly, or ms pass: the first frame
  // on which all were within tol, and the first on which all were exact.
  A.watchPoints = function(spec) {
    const r = {start: Date.now(), near: null, exact: null};
    const worst = () => {
      let m = 0;
      for (const p of spec.points) {
        const q = A.sampler && A.sampler(p[0], p[1], 1, 1);
        if (!q) return 256;
        m = Math.max(m, Math.abs(q[0] - p[2]), Math.abs(q[1] - p[3]), Math.abs(q[2] - p[4]));
      }
      return m;
    };
    return new Promise((resolve) => {
      const tick = () => {
        const t = Date.now(), m = worst();
        if (r.near === null && m <= spec.tol) r.near = t;
        if (m === 0) r.exact = t;
        r.worst = m;
        if (r.exact !== null || t - r.start >= spec.ms) {
          resolve(r);
          return;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  };
}

// Lag of the page behind the X server: for every number n the X side showed at time tx
// (inside [from, to]), the first frame at tp on which the page showed n or a newer number
// (at most a second of lines newer, so a frame read while half drawn cannot count); lag =
// tp - tx. A number the page never reached counts as missing (null).
function lags(xChanges, pageChanges, from, to, newest) {
  const out = [];
  for (const [tx, n] of xChanges) {
    if (tx < from || tx > to || n === 0) continue;
    const hit = pageChanges.find(([, v]) => v >= n && v <= n + newest);
    out.push(hit ? Math.max(0, hit[0] - tx) : null);
  }
  return out;
}

module.exports = {frameWatchInit, lags};
