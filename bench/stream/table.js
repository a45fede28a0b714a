#!/usr/bin/env node
// The side-by-side table of one run of run-all.sh:
//   node table.js RESULTS_DIR NAME...
// reads RESULTS_DIR/harness-NAME.json (the shared harness), workloads-NAME.json (our
// workloads on loopback) and link-NAME.json (over the constrained link), whichever exist.
'use strict';
const fs = require('fs');
const path = require('path');

const [dir, ...names] = process.argv.slice(2);
if (!dir || !names.length) {
  console.error('usage: node table.js RESULTS_DIR NAME...');
  process.exit(2);
}
const load = (kind, name) => {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, `${kind}-${name}.json`), 'utf8'));
  } catch (e) {
    return null;
  }
};
const runs = names.map((n) => ({harness: load('harness', n), work: load('workloads', n), link: load('link', n)}));
const get = (o, keys) => keys.reduce((v, k) => (v === null || v === undefined ? null : v[k]), o);
const round = (v, d = 1) => (v === null || v === undefined ? null : Math.round(v * 10 ** d) / 10 ** d);
const big = (v) => (v === null || v === undefined ? null : Math.round(v).toLocaleString('en-US'));

// the harness's bytes by the same rule as lib/wire.js: the TCP counter while WebSocket
// messages arrive, CDP's encoded HTTP lengths otherwise
const harnessBytes = (h, stem) => {
  if (!h) return null;
  const ws = get(h, ['bytes', `${stem}_ws_rx`, 'median']);
  return ws > 0 ? get(h, ['bytes', `${stem}_tcp_sent`, 'median']) : get(h, ['bytes', `${stem}_http_rx`, 'median']);
};
const seconds = (r, phase) => round(get(r.work, [phase, 'seconds']), 0);

const rows = [
  ['latency recolour, median (harness) ms', (r) => get(r.harness, ['latency', 'recolour_canvas_mc_ms', 'median'])],
  ['latency typed line, median (harness) ms', (r) => get(r.harness, ['latency', 'typing_canvas_mc_ms', 'median'])],
  ['bytes per 200x200 recolour (harness)', (r) => big(harnessBytes(r.harness, 'recolour'))],
  ['bytes per typed line (harness)', (r) => big(harnessBytes(r.harness, 'typing_line'))],
  ['busy xterm: bytes per phase / its length s', (r) => big(get(r.work, ['busy', 'bytes'])), (r) => seconds(r, 'busy')],
  ['scrolling xterm: bytes per s', (r) => big(get(r.work, ['scroll', 'bytes_per_s']))],
  ['scrolling xterm: page updates per s (X)', (r) => get(r.work, ['scroll', 'page_updates_per_s']),
   (r) => get(r.work, ['scroll', 'x_updates_per_s'])],
  ['scrolling xterm: lag median / max ms', (r) => round(get(r.work, ['scroll', 'lag_ms', 'median']), 0),
   (r) => round(get(r.work, ['scroll', 'lag_ms', 'max']), 0)],
  ['one of 30 small windows repainted, bytes', (r) => big(get(r.work, ['windows', 'bytes', 'median']))],
  ['photo-like 256x192 picture: within 24 / exact, median ms', (r) => round(get(r.work, ['heal', 'near_ms', 'median']), 0),
   (r) => round(get(r.work, ['heal', 'exact_ms', 'median']), 0)],
  ['photo-like 256x192 picture: bytes', (r) => big(get(r.work, ['heal', 'bytes', 'median']))],
  ['busy xterm: server CPU s per phase', (r) => get(r.work, ['busy', 'server_cpu_s', 'total'])],
  ['scrolling xterm: server CPU s per phase', (r) => get(r.work, ['scroll', 'server_cpu_s', 'total'])],
  ['busy xterm: page CPU s (renderer+GPU; rest)', (r) => get(r.work, ['busy', 'browser_cpu_s', 'page']),
   (r) => get(r.work, ['busy', 'browser_cpu_s', 'rest'])],
  ['scrolling xterm: page CPU s (renderer+GPU; rest)', (r) => get(r.work, ['scroll', 'browser_cpu_s', 'page']),
   (r) => get(r.work, ['scroll', 'browser_cpu_s', 'rest'])],
  ['link: round trip idle / under load, median ms', (r) => get(r.link, ['link', 'idle_rtt_ms', 'median']),
   (r) => get(r.link, ['scroll', 'rtt_under_load_ms', 'median'])],
  ['link: typed line, median / p90 ms', (r) => round(get(r.link, ['typing', 'latency_mc_ms', 'median'])),
   (r) => round(get(r.link, ['typing', 'latency_mc_ms', 'p90']))],
  ['link: scrolling page updates per s', (r) => get(r.link, ['scroll', 'page_updates_per_s'])],
  ['link: scrolling lag median / p99 / max ms', (r) => round(get(r.link, ['scroll', 'lag_ms', 'median']), 0),
   (r) => round(get(r.link, ['scroll', 'lag_ms', 'p99']), 0), (r) => round(get(r.link, ['scroll', 'lag_ms', 'max']), 0)],
  ['link: scrolling bytes per s', (r) => big(get(r.link, ['scroll', 'bytes_per_s']))],
];

const cell = (r, fns) => {
  const vs = fns.map((f) => f(r));
  if (vs.every((v) => v === null || v === undefined)) return '-';
  return vs.map((v) => (v === null || v === undefined ? '-' : String(v))).join(' / ');
};
const table = [['workload', ...names], ...rows.map(([label, ...fns]) => [label, ...runs.map((r) => cell(r, fns))])];
const widths = table[0].map((_, i) => Math.max(...table.map((row) => row[i].length)));
const line = (row) => '| ' + row.map((c, i) => (i ? c.padStart(widths[i]) : c.padEnd(widths[i]))).join(' | ') + ' |';
console.log(line(table[0]));
console.log('|' + widths.map((w, i) => (i ? '-'.repeat(w + 1) + ':' : '-'.repeat(w + 2))).join('|') + '|');
for (const row of table.slice(1)) console.log(line(row));
