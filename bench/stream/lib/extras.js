// The windows our workloads add to the harness's scene, on its display: the scrolling xterm
// (scene/scroll-term.py), a grid of small recolourable windows (the harness's xhelper
// colorwin) and a window of photo-like pixels (scene/photowin.c, built beside xhelper). Each process is stopped by its own PID.
'use strict';
const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const SCROLL_TITLE = 'qv-bench-scroll';
const SCROLL_ROWS = 20;
const GRID = {cols: 5, rows: 6, x: 1340, y: 40, dx: 112, dy: 100, w: 96, h: 64};
const PHOTO = {x: 1340, y: 680, w: 256, h: 192};

// A child that answers each line on stdin with one line on stdout (xhelper colorwin).
class Answering {
  constructor(cmd, args, env) {
    this.p = spawn(cmd, args, {env, stdio: ['pipe', 'pipe', 'inherit']});
    this.waiting = [];
    this.failed = null;
    // a child that cannot start fails its questions instead of the whole run
    this.p.on('error', (e) => {
      this.failed = e;
      for (const w of this.waiting.splice(0)) w(null, e);
    });
    this.p.stdin.on('error', () => {});
    readline.createInterface({input: this.p.stdout}).on('line', (l) => {
      const w = this.waiting.shift();
      if (w) w(l);
    });
  }
  ask(line) {
    if (this.failed) return Promise.reject(this.failed);
    return new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error(`no answer to ${line}`)), 15000);
      this.waiting.push((l, e) => {
        clearTimeout(t);
        if (e) reject(e);
        else resolve(l);
      });
      this.p.stdin.write(line + '\n');
    });
  }
  stop() {
    try {
      this.p.stdin.write('quit\n');
    } catch (e) {
    }
    setTimeout(() => {
      try {
        process.kill(this.p.pid);
      } catch (e) {
      }
    }, 300);
  }
}

class Extras {
  constructor(display, harness, stateDir) {
    this.env = {...process.env, DISPLAY: ':' + display};
    this.harness = harness;
    this.fifo = path.join(stateDir, 'scroll.fifo');
    this.procs = [];
    this.small = [];
  }
  xdo(args) { return execFileSync('xdotool', args, {env: this.env, encoding: 'utf8'}).trim(); }
  geometry(id) {
    const info = execFileSync('xwininfo', ['-id', id], {env: this.env, encoding: 'utf8'});
    const g = (re) => +info.match(re)[1];
    return {
      id,
      x: g(/Absolute upper-left X:\s+(\d+)/),
      y: g(/Absolute upper-left Y:\s+(\d+)/),
      w: g(/Width:\s+(\d+)/),
      h: g(/Height:\s+(\d+)/)
    };
  }
  async start() {
    fs.rmSync(this.fifo, {force: true});
    execFileSync('mkfifo', [this.fifo]);
    const term = spawn('xterm',
                       ['-fn', 'fixed', '-bg', 'white', '-fg', 'black', '+sb', '-xrm',
                        'XTerm*cursorBlink:false', '-geometry', `80x${SCROLL_ROWS}+540+760`, '-T',
                        SCROLL_TITLE, '-e', 'python3', path.join(__dirname, '..', 'scene', 'scroll-term.py'),
                        this.fifo],
                       {env: this.env, stdio: 'ignore'});
    this.procs.push(term);
    let id = '';
    for (let i = 0; i < 100 && !id; i++) {
      try {
        id = this.xdo(['search', '--name', `^${SCROLL_TITLE}$`]).split('\n')[0];
      } catch (e) {
        await sleep(100);
      }
    }
    if (!id) throw new Error('the scrolling xterm did not appear');
    const g = this.geometry(id);
    // xterm's text starts 2 px in (internalBorder); the cell size follows from the geometry
    const cell = {w: (g.w - 4) / 80, h: (g.h - 4) / SCROLL_ROWS};
    this.scroll = {
      ...g,
      cell,
      // the number on the third row from the bottom (the newest line is one above the cursor)
      probe: {x0: g.x + 2, y: Math.round(g.y + 2 + (SCROLL_ROWS - 3) * cell.h + cell.h / 2),
              step: 2 * cell.w, bits: 14},
    };
    for (let j = 0; j < GRID.rows; j++) {
      for (let i = 0; i < GRID.cols; i++) {
        const w = new Answering(path.join(this.harness, 'xhelper'),
                                ['colorwin', String(GRID.x + i * GRID.dx), String(GRID.y + j * GRID.dy),
                                 String(GRID.w), String(GRID.h)],
                                this.env);
        this.procs.push(w.p);
        this.small.push({proc: w});
      }
    }
    this.photo = {proc: new Answering(path.join(this.harness, 'photowin'),
                                      [PHOTO.x, PHOTO.y, PHOTO.w, PHOTO.h].map(String), this.env)};
    this.procs.push(this.photo.proc.p);
    // wait until the window manager has placed every window (its position stable)
    for (const s of [...this.small, this.photo]) {
      let last = '';
      for (let i = 0; i < 50; i++) {
        const where = await s.proc.ask('where');
        if (where === last) break;
        last = where;
        await sleep(100);
      }
      const [, x, y, w, h] = last.split(' ').map(Number);
      Object.assign(s, {x, y, w, h});
    }
    await sleep(500);
  }
  // starts the scrolling for the given time; returns at once
  scrollFor(rate, seconds) {
    const fd = fs.openSync(this.fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
    fs.writeSync(fd, `scroll ${rate} ${seconds}\n`);
    fs.closeSync(fd);
  }
  async fill(k, rgb) {
    const s = this.small[k];
    const l = await s.proc.ask(`fill ${rgb.join(' ')} 0 0 ${s.w} ${s.h}`);
    const [, t0, t1] = l.split(' ');
    return {t0: +t0, t1: +t1};
  }
  async draw(seed) {
    const l = await this.photo.proc.ask(`draw ${seed}`);
    const [, t0, t1] = l.split(' ');
    return {t0: +t0, t1: +t1};
  }
  pids() { return this.procs.map((p) => p.pid); }
  async stop() {
    for (const s of [...this.small, this.photo]) if (s) s.proc.stop();
    try {
      const fd = fs.openSync(this.fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
      fs.writeSync(fd, 'quit\n');
      fs.closeSync(fd);
    } catch (e) {
    }
    await sleep(400);
    for (const p of this.procs) {
      if (p.exitCode === null && p.signalCode === null) {
        try {
          process.kill(p.pid);
        } catch (e) {
        }
      }
    }
    fs.rmSync(this.fifo, {force: true});
  }
}

module.exports = {Extras};
