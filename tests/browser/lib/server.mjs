// The program under test, run headless from the build's runtime folder (where its client
// pages lie) with a settings file of its own and a free port, so that tests running at the
// same time never share a port or a settings file.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

export const PROGRAM = 'quorvel-server';

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.on('error', () => {
      s.destroy();
      resolve(false);
    });
  });
}

// The client page files of a runtime folder: what pages/ puts next to the program.
export function pageFiles(binDir) {
  return fs.readdirSync(binDir).filter((f) => /\.(htm|css)$/.test(f) || /^qv-.*\.js$/.test(f));
}

export class QvServer {
  // binDir: the build's runtime folder; settings: the keys of section Data.
  constructor(binDir, {settings = {}, env = {}} = {}) {
    this.binDir = binDir;
    this.settings = settings;
    this.extraEnv = env;
    this.stderr = '';
  }

  async prepare() {
    this.port = this.port || (await freePort());
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-server-'));
    this.program = path.join(this.binDir, PROGRAM);
    if (!fs.existsSync(this.program)) throw new Error(`${this.program} has not been built`);
    this.writeSettings(this.settings);
    return this;
  }

  writeSettings(settings) {
    this.settings = settings;
    const lines = ['[Data]', `Port=${this.port}`, 'AutoStart=0'];
    for (const [k, v] of Object.entries(settings)) lines.push(`${k}=${v}`);
    this.settingsFile = path.join(this.dir, `${PROGRAM}.ini`);
    fs.writeFileSync(this.settingsFile, lines.join('\n') + '\n');
  }

  get url() { return `http://127.0.0.1:${this.port}/`; }

  // Starts the program on the desktop and waits until it listens.
  async start(desktop) {
    if (!this.dir) await this.prepare();
    this.child = spawn(this.program, ['--headless', '--settings', this.settingsFile], {
      env: {...process.env, ...desktop.env, ...this.extraEnv},
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (d) => {
      this.stderr += d;
      if (process.env.QV_TEST_VERBOSE) process.stderr.write(`[server] ${d}`);
    });
    const end = Date.now() + 20000;
    while (Date.now() < end) {
      if (this.child.exitCode !== null) throw new Error(`server ended at start:\n${this.stderr}`);
      if (await portOpen(this.port)) return this;
      await sleep(50);
    }
    throw new Error(`server did not listen on ${this.port}:\n${this.stderr}`);
  }

  get pid() { return this.child && this.child.pid; }

  // Ends the program at once, as a crash would.
  async kill() { await this.end('SIGKILL'); }

  async stop() { await this.end('SIGTERM'); }

  async end(signal) {
    const child = this.child;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill(signal);
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  }

  async dispose() {
    await this.stop();
    if (this.dir) fs.rmSync(this.dir, {recursive: true, force: true});
  }
}
