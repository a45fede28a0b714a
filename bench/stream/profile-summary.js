#!/usr/bin/env node
// The functions with the most self time in a JavaScript profile (workloads.js --profile),
// with the total time under each (the function and what it calls).
//   node profile-summary.js PROFILE.cpuprofile [--top 30]
'use strict';
const fs = require('fs');

const file = process.argv[2];
const topIndex = process.argv.indexOf('--top');
const TOP = topIndex > 0 ? +process.argv[topIndex + 1] : 30;
if (!file) {
  console.error('usage: profile-summary.js PROFILE.cpuprofile [--top N]');
  process.exit(2);
}
const profile = JSON.parse(fs.readFileSync(file, 'utf8'));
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
  console.log(`  ${(us / 1e6).toFixed(3).padStart(8)}  ${(total.get(name) / 1e6).toFixed(3).padStart(8)}` +
              `  ${name}`);
}
