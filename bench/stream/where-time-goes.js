#!/usr/bin/env node
// Where the page's time goes, from what workloads.js --trace or --profile wrote:
//   node where-time-goes.js FILE [--top 25]
// A Chromium trace (.json): per process and thread, the time inside top-level events, and
// the events with the most self time (their time less that of the events nested in them),
// with their counts. A JavaScript profile (.cpuprofile): the functions with the most self
// time, with the total time under each (the function and what it calls).
'use strict';
const fs = require('fs');
const {opt} = require('../lib/harness-script');

const file = process.argv[2];
const TOP = +opt('top', 25);
if (!file || file.startsWith('--')) {
  console.error('usage: where-time-goes.js TRACE.json|PROFILE.cpuprofile [--top N]');
  process.exit(2);
}
const data = JSON.parse(fs.readFileSync(file, 'utf8'));

function traceSummary(trace) {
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
      if (parent)
        self.set(parent.name, (self.get(parent.name) || 0) - inside);
      else
        busy += inside;
      self.set(s.name, (self.get(s.name) || 0) + inside);
      count.set(s.name, (count.get(s.name) || 0) + 1);
      stack.push({name: s.name, end: Math.min(s.end, parent ? parent.end : s.end)});
    }
    const pid = +key.split(':')[0];
    rows.push(
        {where: `${processes.get(pid) || pid} / ${threads.get(key) || key}`, busy, self, count});
  }
  rows.sort((a, b) => b.busy - a.busy);
  for (const r of rows) {
    if (r.busy < 0.01 * seconds * 1e6) continue;
    console.log(`\n${r.where}: ${(r.busy / 1e6).toFixed(2)} s in events`);
    const top = [...r.self.entries()].sort((a, b) => b[1] - a[1]).slice(0, TOP);
    for (const [name, us] of top) {
      if (us < 1000) break;
      const n = r.count.get(name);
      console.log(
          `  ${(us / 1e6).toFixed(3).padStart(8)} s  ${String(n).padStart(6)} x ` +
          `${(us / n / 1000).toFixed(3).padStart(7)} ms  ${name}`);
    }
  }
}

function profileSummary(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes)
    for (const c of n.children || []) parent.set(c, n.id);

  // each sample's time: the gap to the next one
  const hits = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const dt = profile.timeDeltas[i + 1] !== undefined ? profile.timeDeltas[i + 1] : 0;
    hits.set(profile.samples[i], (hits.get(profile.samples[i]) || 0) + dt);
  }

  const label = (n) => {
    const f = n.callFrame;
    const where = f.url ? `${f.url.replace(/^.*\//, '')}:${f.lineNumber + 1}` : '';
    return `${f.functionName || '(anonymous)'} ${where}`.trim();
  };
  const self = new Map(), total = new Map();
  let all = 0;
  for (const [id, us] of hits) {
    all += us;
    const name = label(nodes.get(id));
    self.set(name, (self.get(name) || 0) + us);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const up = label(nodes.get(at));
      if (seen.has(up)) continue;
      seen.add(up);
      total.set(up, (total.get(up) || 0) + us);
    }
  }
  console.log(`profile of ${(all / 1e6).toFixed(2)} s`);
  console.log('    self s   total s  function');
  for (const [name, us] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
    console.log(
        `  ${(us / 1e6).toFixed(3).padStart(8)}  ${
            (total.get(name) / 1e6).toFixed(3).padStart(8)}` +
        `  ${name}`);
  }
}

if (data.nodes && data.samples)
  profileSummary(data);
else
  traceSummary(data);
