// A private X desktop for one test: Xvfb on a display it picks itself (-displayfd, so a
// display that someone else holds is never touched) and openbox. Everything started here is
// stopped again by its own PID.
import {execFile, spawn} from 'node:child_process';
import {setTimeout as sleep} from 'node:timers/promises';
import {promisify} from 'node:util';

const run = promisify(execFile);

export class XDesktop {
  constructor({width = 1024, height = 768} = {}) {
    this.width = width;
    this.height = height;
    this.children = [];
  }

  get env() { return {...process.env, DISPLAY: this.display}; }

  async start() {
    await this.startServer();
    await this.x('xsetroot', ['-solid', '#101820']);
    this.spawn('openbox', []);
    for (let i = 0; i < 200; i++) {
      const {stdout} =
          await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({stdout: ''}));
      if (stdout.includes('window id')) return this;
      await sleep(50);
    }
    throw new Error('openbox did not take the screen');
  }

  // The X server itself; this.display names it afterwards.
  async startServer() {
    const xvfb = spawn(
        'Xvfb',
        [
          '-displayfd', '3', '-screen', '0', `${this.width}x${this.height}x24`, '-nolisten', 'tcp',
          '-noreset'
        ],
        {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    this.children.push(xvfb);
    this.display = await displayOf(xvfb, 'Xvfb');
  }

  // Starts an X client on this desktop; it is stopped with the desktop.
  spawn(cmd, args, options = {}) {
    const child = spawn(cmd, args, {env: this.env, stdio: 'ignore', ...options});
    this.children.push(child);
    return child;
  }

  x(cmd, args, options = {}) {
    return run(cmd, args, {env: this.env, maxBuffer: 64 << 20, encoding: 'buffer', ...options})
        .then(({stdout, stderr}) => ({stdout: stdout.toString('latin1'), raw: stdout, stderr}));
  }

  // Opens an xterm showing the given lines (white background, fixed font, no cursor blink)
  // and resolves with the xid of its client window once it is mapped.
  xterm(title, geometry, lines) {
    return this.xtermRunning(title, geometry, `printf '%s\\n' ${
        lines.map((l) => `'${l.replace(/'/g, '')}'`).join(' ')}; exec sleep 100000`);
  }

  // The same xterm running the given sh script instead.
  async xtermRunning(title, geometry, script) {
    this.spawn('xterm', [
      '-fn', 'fixed', '-bg', 'white', '-fg', 'black', '+sb', '-xrm', 'XTerm*cursorBlink: false',
      '-geometry', geometry, '-T', title, '-e', 'sh', '-c', script
    ]);
    for (let i = 0; i < 200; i++) {
      const {stdout} = await this.x('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`])
                           .catch(() => ({stdout: ''}));
      const id = stdout.trim().split('\n')[0];
      if (id) {
        await sleep(300);  // let it draw its text
        return Number(id);
      }
      await sleep(50);
    }
    throw new Error(`xterm ${title} did not appear`);
  }

  // The X server's own picture of the whole screen: {width, height, rgb} (3 bytes a pixel).
  async screenshot() {
    const {raw} = await this.x('xwd', ['-root', '-silent']);
    return parseXwd(raw);
  }

  // Rectangles (root coordinates, clipped to the screen) of the viewable InputOutput
  // children of the root: the top-level windows (their window-manager frames) as the X
  // server stacks them.
  async topLevels() {
    const {stdout} = await this.x('xwininfo', ['-root', '-children']);
    const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+)\s/gm)].map((m) => m[1]);
    const rects = [];
    for (const id of ids) {
      const info = await this.x('xwininfo', ['-id', id]).catch(() => null);
      if (!info || !/Map State: IsViewable/.test(info.stdout) ||
          /Class: InputOnly/.test(info.stdout))
        continue;
      const num = (k) => Number(info.stdout.match(new RegExp(`${k}:\\s+(-?\\d+)`))[1]);
      const x = num('Absolute upper-left X'), y = num('Absolute upper-left Y');
      const border = num('Border width');
      const w = num('Width') + 2 * border, h = num('Height') + 2 * border;
      const left = Math.max(0, x - border), top = Math.max(0, y - border);
      const right = Math.min(this.width, x - border + w),
            bottom = Math.min(this.height, y - border + h);
      if (right > left && bottom > top) rects.push({id, left, top, right, bottom});
    }
    return rects;
  }

  // Root position of a client window's top-left pixel.
  async origin(xid) {
    const {stdout} = await this.x('xwininfo', ['-id', String(xid)]);
    const num = (k) => Number(stdout.match(new RegExp(`${k}:\\s+(-?\\d+)`))[1]);
    return {x: num('Absolute upper-left X'), y: num('Absolute upper-left Y')};
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    }
    await sleep(100);
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    this.children = [];
  }
}

// The display an X server started with "-displayfd 3" (fd 3 a pipe) reports.
export function displayOf(server, name) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${name} did not report a display`)), 30000);
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    server.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${name} ended with ${code}`));
    });
  });
}

// XWD of a 24-bit TrueColor root (32 bits a pixel, ZPixmap) into packed RGB.
export function parseXwd(buf) {
  const u32 = (o) => buf.readUInt32BE(o);  // the header is always most significant byte first
  const be = u32(28) === 1;                // byte_order of the pixels: 1 = MSBFirst
  const headerSize = u32(0);
  const width = u32(16), height = u32(20);
  const bitsPerPixel = u32(44), bytesPerLine = u32(48);
  const redMask = u32(56), greenMask = u32(60), blueMask = u32(64);
  const ncolors = u32(76);
  if (bitsPerPixel !== 32) throw new Error(`xwd: ${bitsPerPixel} bits a pixel not handled`);
  const data = headerSize + ncolors * 12;
  const shift = (m) => {
    let s = 0;
    while (m && !(m & 1)) {
      m >>>= 1;
      s++;
    }
    return s;
  };
  const rs = shift(redMask), gs = shift(greenMask), bs = shift(blueMask);
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = data + y * bytesPerLine + x * 4;
      const p = be ? buf.readUInt32BE(o) : buf.readUInt32LE(o);
      const d = (y * width + x) * 3;
      rgb[d] = (p & redMask) >>> rs;
      rgb[d + 1] = (p & greenMask) >>> gs;
      rgb[d + 2] = (p & blueMask) >>> bs;
    }
  }
  return {width, height, rgb};
}
