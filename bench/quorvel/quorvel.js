// Peer adapter of the shared whole-program harness (../../../shared/bench, see its README):
// this program, headless on the harness's display, viewed through its canvas page.
// QV_BIN: the build's runtime folder holding quorvel-server and its pages
// (default: build-bench/bin of this project).
// QV_BENCH_CPUS: cores to run the program on (through taskset, which keeps its PID), e.g. 0,1.
// QV_BENCH_POLLERS: N HTTP viewers with tokens of their own beside the page
// (bench/viewers/pollers.py, PNG), their colours at the recolour square written to
// <logDir>/pollers.json when the peer stops.
// QV_BENCH_QUERY: the client options of "/" (default "png=true": lossless, as the peer's VNC
// encodings are; the harness looks for the new colour within 8 levels in every second pixel
// of the square, which JPEG's ringing in the blocks along the square's edges can exceed).
// QV_BENCH_TRANSPORT=stream|poll: the page address gets stream=true or stream=false, and ready()
// waits until the page delivers over that transport (unset: the page's own default).
// QV_BENCH_HTTPS=1 (or the adapter quorvel-https.js): the program serves HTTPS with the
// certificate it makes; start() trusts it in $HOME/.pki/nssdb with certutil (libnss3-tools),
// where the harness's Chromium, launched with the harness's own flags, looks, and stop()
// takes it out again.
'use strict';
const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const BIN = process.env.QV_BIN || path.resolve(__dirname, '..', '..', 'build-bench', 'bin');
const BAR = 22;  // height of the page's bar above the desktop
const TRANSPORT = process.env.QV_BENCH_TRANSPORT || '';
if (TRANSPORT && TRANSPORT !== 'stream' && TRANSPORT !== 'poll')
  throw new Error(`QV_BENCH_TRANSPORT must be stream or poll, not ${TRANSPORT}`);
const QUERY = [
  process.env.QV_BENCH_QUERY === undefined ? 'png=true' : process.env.QV_BENCH_QUERY,
  TRANSPORT ? `stream=${TRANSPORT === 'stream'}` : '',
].filter((q) => q).join('&');

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

function waitPort(port, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  return new Promise((res, rej) => {
    const tryOnce = () => {
      const s = net.connect(port, '127.0.0.1');
      s.on('connect', () => {
        s.destroy();
        res();
      });
      s.on('error', () => {
        s.destroy();
        if (Date.now() > end)
          rej(new Error('port ' + port + ' not up'));
        else
          setTimeout(tryOnce, 100);
      });
    };
    tryOnce();
  });
}

const NSSDB = 'sql:' + path.join(os.homedir(), '.pki', 'nssdb');

function certutil(...args) {
  return execFileSync('certutil', ['-d', NSSDB, ...args], {encoding: 'utf8', stdio: 'pipe'});
}

// Trusts the certificate file as a server certificate under the nickname.
function trust(nickname, certificateFile) {
  fs.mkdirSync(path.join(os.homedir(), '.pki', 'nssdb'), {recursive: true, mode: 0o700});
  try {
    certutil('-L');
  } catch (e) {
    certutil('-N', '--empty-password');
  }
  certutil('-A', '-t', 'P,,', '-n', nickname, '-i', certificateFile);
}

function makePeer({display, logDir}, {https = process.env.QV_BENCH_HTTPS === '1'} = {}) {
  let proc = null, port = 0, dir = null, nickname = null, pollers = null;
  const scheme = https ? 'https' : 'http';
  return {
    name: `quorvel-server (canvas page${QUERY ? ', ' + QUERY : ''}${https ? ', HTTPS' : ''})`,
    get serverPort() { return port; },
    pageOffset: {ox: 0, oy: BAR},  // the desktop at real size below the bar
    versions() {
      const v = (p) => execFileSync('dpkg-query', ['-W', '-f=${Version}', p], {encoding: 'utf8'});
      let git = '';
      try {
        git = execFileSync('git', ['-C', __dirname, 'describe', '--always', '--dirty'], {
                encoding: 'utf8'
              }).trim();
      } catch (e) {
      }
      return {'quorvel-server': git, 'libjpeg-turbo': v('libjpeg62-turbo')};
    },
    async start() {
      port = await freePort();
      dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-'));
      const ini = path.join(dir, 'quorvel-server.ini');
      fs.writeFileSync(
          ini, `[Data]\nPort=${port}\nAuthentication=None\nAutoStart=0\nHttps=${https ? 1 : 0}\n`);
      const program = path.join(BIN, 'quorvel-server');
      const log = fs.openSync(path.join(logDir, 'quorvel-server.log'), 'w');
      const args = ['--headless', '--settings', ini];
      const cpus = process.env.QV_BENCH_CPUS;
      proc = spawn(cpus ? 'taskset' : program, cpus ? ['-c', cpus, program, ...args] : args,
                   {env: {...process.env, DISPLAY: ':' + display}, stdio: ['ignore', log, log]});
      await waitPort(port);
      const count = Number(process.env.QV_BENCH_POLLERS || 0);
      if (count > 0) {
        pollers = spawn('python3', [path.join(__dirname, '..', 'viewers', 'pollers.py'), String(port),
                                    String(count), ':' + display, path.join(logDir, 'pollers.json')],
                        {stdio: ['ignore', 'inherit', 'inherit']});
      }
      this.commands = [`DISPLAY=:${display} ${cpus ? 'taskset -c ' + cpus + ' ' : ''}${
          program} --headless --settings ${ini}  (Port=${port}, Authentication=None, Https=${
          https ? 1 : 0})`];
      if (https) {
        nickname = `quorvel-bench-${port}`;
        trust(nickname, path.join(dir, 'quorvel-server.crt'));
        this.commands.push(`certutil -d ${NSSDB} -A -t P,, -n ${nickname} -i ${
            path.join(dir, 'quorvel-server.crt')}`);
      }
    },
    url() { return `${scheme}://127.0.0.1:${port}/${QUERY ? '?' + QUERY : ''}`; },
    // in-page: screen rect -> RGBA as the page shows it: its screen, over the page's own
    // background where no window lies
    samplerInit: function samplerInit() {
      const A = (window.__anchor = window.__anchor || {});
      let background = null;
      A.sampler = (x, y, w, h) => {
        const renderer = window.QV && window.QV.client && window.QV.client.renderer;
        const d = renderer ? renderer.screenPixels(x, y, w, h) : null;
        if (!d) return null;
        for (let i = 3; i < d.length; i += 4) {
          if (d[i] === 255) continue;
          background = background ||
              getComputedStyle(document.body).backgroundColor.match(/\d+/g).map(Number);
          const a = d[i] / 255;
          for (let k = 0; k < 3; k++)
            d[i - 3 + k] = Math.round(d[i - 3 + k] * a + background[k] * (1 - a));
          d[i] = 255;
        }
        return d;
      };
    },
    async ready(page) {
      await page.waitForFunction(
          (transport) => window.QV && window.QV.client && window.QV.client.link.stats.documents > 0 &&
              (!transport || window.QV.client.link.transport() === transport),
          TRANSPORT, {timeout: 20000, polling: 50});
    },
    async screenToPage(page, x, y) {
      const r = await page.evaluate(() => {
        const b = document.getElementById('qv-stage').getBoundingClientRect();
        return {x: b.left, y: b.top};
      });
      return {x: r.x + x, y: r.y + y};
    },
    pids() { return {'quorvel-server': proc.pid}; },
    treeFor: {},
    async stop() {
      if (pollers && pollers.exitCode === null) {
        pollers.kill('SIGTERM');
        for (let i = 0; i < 100 && pollers.exitCode === null; i++) await sleep(100);
      }
      if (proc && proc.exitCode === null) {
        proc.kill('SIGTERM');
        for (let i = 0; i < 30 && proc.exitCode === null; i++) await sleep(100);
        if (proc.exitCode === null) proc.kill('SIGKILL');
      }
      if (nickname) {
        try {
          certutil('-D', '-n', nickname);
        } catch (e) {
        }
        nickname = null;
      }
      if (dir) fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

module.exports = makePeer;
