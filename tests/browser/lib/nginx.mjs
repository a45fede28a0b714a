// Debian's nginx as a reverse proxy of the test's own: a plain process (no service, no
// daemon), listening on loopback only, with its configuration, pid file, logs and temporary
// folders in the test's folder. It terminates TLS with the test's certificate; the test gives
// the locations. A reload (SIGHUP to the master, stopped by its PID at the end) is done once
// the proxy answers with the new configuration's serial.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

export function nginxPath() {
  for (const p of ['/usr/sbin/nginx', '/usr/bin/nginx'])
    if (fs.existsSync(p)) return p;
  throw new Error('nginx is not installed (scripts/packages/proxy.txt)');
}

// What a location does to pass requests on to the program at upstream ({port, certificate}:
// HTTPS, checked against that certificate, when there is one) under path: the browser's
// Host with them, answers back as they come, and, when upgrade is true, the WebSocket
// upgrade; with logon false the browser's Authorization stays behind.
function passOn(upstream, path, {upgrade = true, logon = true} = {}) {
  const scheme = upstream.certificate ? 'https' : 'http';
  const lines = [
    `proxy_pass ${scheme}://127.0.0.1:${upstream.port}${path};`,
    'proxy_set_header Host $http_host;', 'proxy_buffering off;', 'proxy_read_timeout 300s;'
  ];
  if (upstream.certificate)
    lines.push('proxy_ssl_verify on;', `proxy_ssl_trusted_certificate ${upstream.certificate};`);
  if (upgrade)
    lines.push(
        'proxy_http_version 1.1;', 'proxy_set_header Upgrade $http_upgrade;',
        'proxy_set_header Connection $connection_upgrade;');
  if (!logon) lines.push('proxy_set_header Authorization "";');
  return lines.map((l) => `      ${l}\n`).join('');
}

// A location that passes PREFIX/... on as /... to the program at upstream: the prefix
// stripped, as a proxy publishing several programs under one name does.
export function proxyLocation(prefix, upstream, options = {}) {
  return `    location ${prefix}/ {
${passOn(upstream, '/', options)}    }`;
}

// A location for PREFIX/stream alone, passed on to the program's /stream.
export function streamLocation(prefix, upstream, options = {}) {
  return `    location = ${prefix}/stream {
${passOn(upstream, '/stream', options)}    }`;
}

export class Nginx {
  // dir: the test's folder (made by it, removed by it); name: the server name of the
  // certificate {certificate, key}.
  constructor(dir, {port, name, certificate}) {
    this.dir = path.join(dir, 'nginx');
    this.port = port;
    this.name = name;
    this.certificate = certificate;
    this.serial = 0;
    this.errorLog = path.join(this.dir, 'error.log');
    fs.mkdirSync(this.dir, {recursive: true});
    // The worker may run as another user (nobody, when the test runs as root): it only
    // enters the folder, it never lists it.
    fs.chmodSync(dir, 0o711);
    fs.chmodSync(this.dir, 0o711);
  }

  get origin() { return `https://${this.name}:${this.port}`; }

  config(locations) {
    const d = this.dir;
    return `daemon off;
worker_processes 1;
pid ${d}/nginx.pid;
error_log ${this.errorLog} notice;
# A reload must end the old worker's open streams soon, as a restarted proxy would.
worker_shutdown_timeout 1s;
events { worker_connections 256; }
http {
  access_log ${d}/access.log;
  client_body_temp_path ${d}/body;
  proxy_temp_path ${d}/proxy;
  fastcgi_temp_path ${d}/fastcgi;
  uwsgi_temp_path ${d}/uwsgi;
  scgi_temp_path ${d}/scgi;
  # Answers go to the browser as they come, never through a temporary file.
  proxy_max_temp_file_size 0;
  map $http_upgrade $connection_upgrade { default upgrade; '' ''; }
  server {
    listen 127.0.0.1:${this.port} ssl;
    server_name ${this.name};
    ssl_certificate ${this.certificate.certificate};
    ssl_certificate_key ${this.certificate.key};
    location = /config-serial { return 200 "${this.serial}"; }
${locations.join('\n')}
  }
}
`;
  }

  write(locations) {
    this.serial++;
    this.file = path.join(this.dir, 'nginx.conf');
    fs.writeFileSync(this.file, this.config(locations));
    execFileSync(
        nginxPath(), ['-t', '-q', '-p', this.dir, '-e', this.errorLog, '-c', this.file],
        {stdio: ['ignore', 'ignore', 'pipe']});
  }

  async start(locations) {
    this.write(locations);
    this.child = spawn(
        nginxPath(), ['-p', this.dir, '-e', this.errorLog, '-c', this.file],
        {stdio: ['ignore', 'ignore', 'pipe']});
    this.stderr = '';
    this.child.stderr.on('data', (d) => {
      this.stderr += d;
    });
    await this.answering();
    return this;
  }

  // Takes a new set of locations; resolves once the proxy answers with them.
  async reload(locations) {
    this.write(locations);
    this.child.kill('SIGHUP');
    await this.answering();
  }

  // The serial of the configuration the proxy answers with, or null.
  fetchSerial() {
    return new Promise((resolve) => {
      const req = https.get(
          {
            host: '127.0.0.1',
            port: this.port,
            path: '/config-serial',
            servername: this.name,
            headers: {Host: `${this.name}:${this.port}`},
            ca: fs.readFileSync(this.certificate.certificate),
            agent: false,
          },
          (res) => {
            let body = '';
            res.on('data', (d) => {
              body += d;
            });
            res.on('end', () => resolve(Number(body)));
          });
      req.on('error', () => resolve(null));
      req.setTimeout(2000, () => req.destroy());
    });
  }

  async answering() {
    const end = Date.now() + 15000;
    while (Date.now() < end) {
      if (this.child.exitCode !== null)
        throw new Error(`nginx ended: ${this.stderr}\n${this.log()}`);
      if ((await this.fetchSerial()) === this.serial) return;
      await sleep(50);
    }
    throw new Error(`nginx does not answer with configuration ${this.serial}:\n${this.log()}`);
  }

  log() {
    try {
      return fs.readFileSync(this.errorLog, 'utf8').slice(-3000);
    } catch {
      return '';
    }
  }

  async stop() {
    const child = this.child;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  }
}
