// The authentication test server (qv-auth-test-server: the engine over a scripted desktop)
// for the browser tests of Digest and NTLM: one line per command on its stdin, one answer
// line back; "status ..." lines are collected on their own.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import readline from 'node:readline';

export class AuthServer {
  // certDir: serve HTTPS with a certificate made there.
  constructor(binary, docdir, certDir = '') {
    this.scheme = certDir ? 'https' : 'http';
    this.proc = spawn(binary, certDir ? [docdir, certDir] : [docdir],
                      {stdio: ['pipe', 'pipe', 'inherit']});
    this.statuses = [];
    this.waiters = [];
    this.lines = [];
    readline.createInterface({input: this.proc.stdout}).on('line', (line) => {
      if (line.startsWith('status ')) {
        this.statuses.push(line.slice(7));
        return;
      }
      const w = this.waiters.shift();
      if (w)
        w(line);
      else
        this.lines.push(line);
    });
  }

  next() {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the test server did not answer')), 10000);
      this.waiters.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
    });
  }

  async start() {
    const line = await this.next();
    if (!line.startsWith('port ')) throw new Error(`unexpected first line: ${line}`);
    this.url = `${this.scheme}://127.0.0.1:${line.split(' ')[1]}`;
    return this;
  }

  async command(text) {
    this.proc.stdin.write(`${text}\n`);
    return this.next();
  }

  auth(mode, user = '', password = '', userFile = '') {
    return this.command(`auth ${mode}\t${user}\t${password}\t${userFile}`);
  }

  async count(what) { return Number((await this.command(what)).split(' ')[1]); }

  async stop() {
    if (this.proc.exitCode !== null) return;
    const exited = new Promise((resolve) => this.proc.once('exit', resolve));
    this.proc.stdin.end('quit\n');
    const timer = setTimeout(() => this.proc.kill(), 5000);
    await exited;
    clearTimeout(timer);
  }
}

// Keeps the scripted window changing so that every /json poll gets an answer, until
// enough answers have arrived; AOk counts them.
export async function pollUntil(server, window, ok, target, what) {
  let colour = 0;
  for (let round = 0; ok() < target; ++round) {
    if (round > 600) throw new Error(`${what}: only ${ok()} of ${target} /json answers`);
    colour = (colour + 0x111111) & 0xffffff;
    await server.command(`fill ${window} 0 0 50 50 ${colour.toString(16).padStart(6, '0')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Opens the canvas client page in a new page of the browser; counts.answered and
// counts.images go up with every /json and /img answer 200.
export async function openCountedClient(browser, server) {
  const page = await browser.context.newPage();
  const counts = {answered: 0, images: 0};
  page.on('response', (r) => {
    const where = new URL(r.url()).pathname;
    if (where === '/json' && r.status() === 200) counts.answered++;
    if (where === '/img' && r.status() === 200) counts.images++;
  });
  // The long-poll's requests are what this test counts and authenticates.
  await page.addInitScript(() => { window.QV = {transport: 'poll'}; });
  const first = await page.goto(`${server.url}/?canvas=true&embedimg=false`);
  assert.equal(first.status(), 200);
  return {page, counts};
}

// Clicks into the page and waits until the server has its press and release.
export async function expectClickArrives(server, page) {
  const events = await server.count('mouse');
  await page.mouse.click(100, 100);
  for (let i = 0; i < 100 && (await server.count('mouse')) < events + 2; ++i)
    await new Promise((resolve) => setTimeout(resolve, 50));
  assert.ok((await server.count('mouse')) >= events + 2, 'the click did not arrive');
}

// A /json request from a browser with wrong credentials: 401, and no capture pass ran.
export async function expectRefusedJson(browser, server) {
  const wrong = await browser.context.newPage();
  const passes = await server.count('passes');
  const answer = await wrong.goto(`${server.url}/json?reset`);
  assert.equal(answer.status(), 401);
  assert.equal(await server.count('passes'), passes, 'a refused /json ran a capture pass');
  return answer;
}

export function args() {
  const a = process.argv.slice(2);
  return (k, d) => {
    const i = a.indexOf(`--${k}`);
    return i >= 0 ? a[i + 1] : d;
  };
}
