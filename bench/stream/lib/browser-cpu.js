// Browser CPU of the page: utime+stime from /proc/PID/stat of the Chromium processes that
// draw it, the renderers (--type=renderer, extension renderers left out) and the GPU process
// (--type=gpu-process, which composites even with --disable-gpu), all descendants of this
// node process, which launched the browser. With one page open in the browser the idle spare
// renderer adds nothing. The browser process, the network service and the other utilities are
// reported beside it as the rest.
'use strict';
const fs = require('fs');

// Chromium rewrites its children's titles, so their arguments may arrive as one string with
// spaces instead of NUL-separated: split on both.
function cmdline(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
  } catch (e) {
    return [];
  }
}

function kind(pid) {
  const args = cmdline(pid);
  if (args.includes('--type=gpu-process')) return 'gpu';
  if (args.includes('--type=renderer') && !args.includes('--extension-process')) return 'renderer';
  return 'rest';
}

// {renderer, gpu, rest} CPU seconds of the browser processes alive now, by PID
function snapshot(M) {
  const out = {};
  for (const pid of M.browserPids()) out[pid] = {kind: kind(pid), s: M.cpuSeconds(pid)};
  return out;
}

// CPU seconds per kind between two snapshots (a process born in between counts from zero;
// one that ended in between is lost, which the phases avoid by keeping one page open)
function delta(a, b) {
  const out = {renderer: 0, gpu: 0, rest: 0, pids: {}};
  for (const [pid, e] of Object.entries(b)) {
    const d = e.s - (a[pid] ? a[pid].s : 0);
    out[e.kind] += d;
    out.pids[pid] = {kind: e.kind, s: Math.round(d * 1000) / 1000};
  }
  for (const k of ['renderer', 'gpu', 'rest']) out[k] = Math.round(out[k] * 1000) / 1000;
  out.page = Math.round((out.renderer + out.gpu) * 1000) / 1000;
  return out;
}

module.exports = {snapshot, delta};
