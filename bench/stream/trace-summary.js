#!/usr/bin/env node
// Where a Chromium trace (workloads.js --trace) spends its time: per process and thread, the
// time inside top-level events, and the events with the most self time (their time less that
// of the events nested in them), with their counts.
//   node trace-summary.js TRACE.json [--top 25]
'use strict';
const fs = require('fs');

const file = process.argv[2];
const topIndex = process.argv.indexOf('--top');
const TOP = topIndex > 0 ? +process.argv[topIndex + 1] : 25;
if (!file) {
  console.error('usage: trace-summary.js TRACE.json [--top N]');
  process.exit(2);
}
const trace = JSON.parse(fs.readFileSync(file, 'utf8'));
const events = Array.isArray(trace) ? trace : trace.traceEvents;

const processes = new Map(), threads = new Map();
for (const e of events) {
  if (e.ph !== 'M') continue;
  if (e.name === 'process_name') processes.set(e.pid, e.args.name);
  if (e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
}

// complete spans per thread, from X events and B/E pairs
const spans = new Map();
const open = new Map();
for (const e of events) {
  const key = `${e.pid}:${e.tid}`;
  if (!spans.has(key)) spans.set(key, []);
  if (e.ph === 'X' && e.dur !== undefined) {
    spans.get(key).push({name: e.name, ts: e.ts, end: e.ts + e.dur});
  } else if (e.ph === 'B') {
    if (!open.has(key)) open.set(key, []);
    open.get(key).push(e);
  } else if (e.ph === 'E') {
    const b = (open.get(key) || []).pop();
    if (b) spans.get(key).push({name: b.name, ts: b.ts, end: e.ts});
  }
}

let first = Infinity, last = -Infinity;
for (const list of spans.values()) {
  for (const s of list) {
    first = Math.min(first, s.ts);
    last = Math.max(last, s.end);
  }
}
const seconds = (last - first) / 1e6;
console.log(`trace of ${seconds.toFixed(1)} s`);

const rows = [];
for (const [key, list] of spans) {
  if (!list.length) continue;
  list.sort((a, b) => a.ts - b.ts || b.end - a.end);
  const self = new Map(), count = new Map();
  const stack = [];
  let busy = 0;
  for (const s of list) {
    while (stack.length && stack[stack.length - 1].end <= s.ts) stack.pop();
    const parent = stack[stack.length - 1];
    const inside = parent ? Math.min(s.end, parent.end) - s.ts : s.end - s.ts;
    if (parent) self.set(parent.name, (self.get(parent.name) || 0) - inside);
    else busy += inside;
    self.set(s.name, (self.get(s.name) || 0) + inside);
    count.set(s.name, (count.get(s.name) || 0) + 1);
    stack.push({name: s.name, end: Math.min(s.end, parent ? parent.end : s.end)});
  }
  const pid = +key.split(':')[0];
  rows.push({where: `${processes.get(pid) || pid} / ${threads.get(key) || key}`, busy, self, count});
}
rows.sort((a, b) => b.busy - a.busy);
for (const r of rows) {
  if (r.busy < 0.01 * seconds * 1e6) continue;
  console.log(`\n${r.where}: ${(r.busy / 1e6).toFixed(2)} s in events`);
  const top = [...r.self.entries()].sort((a, b) => b[1] - a[1]).slice(0, TOP);
  for (const [name, us] of top) {
    if (us < 1000) break;
    const n = r.count.get(name);
    console.log(`  ${(us / 1e6).toFixed(3).padStart(8)} s  ${String(n).padStart(6)} x ` +
                `${(us / n / 1000).toFixed(3).padStart(7)} ms  ${name}`);
  }
}
