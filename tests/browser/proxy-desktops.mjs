// Two desktops behind one reverse proxy, as organisations run many: nginx terminates TLS
// (a certificate the test makes, which Chromium trusts by its key only) for the name
// desk.test and routes /a/ and /b/ to two programs on two Xvfb desktops, the prefix
// stripped (/a/ over plain HTTP, /b/ over HTTPS that the proxy checks). Each page equals its own
// desktop exactly, over the stream and over the long-poll (and the images page), and its input
// reaches its own desktop only (case routes). A location that refuses the upgrade makes the page
// fall back to the long-poll, still exact, and the page returns to the stream by itself once the
// proxy lets it through again, and to a new stream at once when a restart of the proxy's worker
// breaks the open one (case fallback).
//   node proxy-desktops.mjs --bin <runtime folder> --case routes|fallback --auth None|Digest
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {launch} from './lib/browser.mjs';
import {makeCertificate, trustingArgs} from './lib/certificate.mjs';
import {expectPicture, openClient} from './lib/client.mjs';
import {XDesktop} from './lib/desktop.mjs';
import {args, step} from './lib/harness.mjs';
import {clickToFocus, typeIntoXterm, waitFor} from './lib/keys.mjs';
import {Nginx, proxyLocation, streamLocation} from './lib/nginx.mjs';
import {freePort, QvServer} from './lib/server.mjs';
import {TestWindows} from './lib/testwin.mjs';

const {opt} = args();
const which = opt('case', 'routes');
const auth = opt('auth', 'None');
const bin = path.resolve(opt('bin', 'bin'));
const NAME = 'desk.test';
const SIZE = {
  width: 800,
  height: 600
};
const CREDENTIALS = {
  username: 'test',
  password: 'Proxied secret'
};

// One desktop, its program and its windows; the scenes differ so that a page routed to the
// wrong desktop cannot match. With https the program serves HTTPS (a certificate of the
// test's, which the proxy checks), as a proxy in front of another machine would need.
class Site {
  constructor(prefix, colour, place, {https = false} = {}) {
    this.prefix = prefix;
    this.colour = colour;
    this.place = place;
    this.https = https;
    this.desktop = new XDesktop(SIZE);
  }

  // Where the proxy passes this site's requests on: {port, certificate (https only)}.
  get upstream() { return {port: this.server.port, certificate: this.certificate}; }

  async start(proxyOrigin) {
    await this.desktop.start();
    this.windows = new TestWindows(path.join(bin, 'qv-test-window'), this.desktop);
    const settings = {
      AllowedHosts: NAME,
      AllowedOrigins: proxyOrigin,
      ProxyPathPrefix: this.prefix
    };
    if (this.https) {
      const made =
          await makeCertificate(dir, `upstream${this.prefix.slice(1)}`, {ip: ['127.0.0.1']});
      this.certificate = made.certificate;
      Object.assign(
          settings, {Https: 1, CertificateFile: made.certificate, PrivateKeyFile: made.key});
    }
    if (auth === 'Digest')
      Object.assign(
          settings,
          {Authentication: 'Digest', User: CREDENTIALS.username, Password: CREDENTIALS.password});
    this.server = await new QvServer(bin, {settings}).prepare();
    await this.server.start(this.desktop);
    const [x, y] = this.place;
    this.win = await this.windows.open(`win${this.prefix.slice(1)}`, x, y, 300, 200, this.colour);
    await this.windows.send(`text win${this.prefix.slice(1)} 10 100 desktop ${this.prefix}`);
    this.xterm = await this.desktop.xterm(
        `term${this.prefix.slice(1)}`, `40x6+${x}+${y + 260}`, [`$ desktop ${this.prefix}`]);
  }

  async stop() {
    if (this.windows) await this.windows.quit();
    if (this.server) await this.server.dispose();
    await this.desktop.stop();
  }
}

const transport = (page) => page.evaluate(() => window.QV.client.link.transport());
const streamStats = (page) => page.evaluate(() => window.QV.client.link.streamStats);

async function waitTransport(page, want, what) {
  await waitFor(async () => (await transport(page)) === want, what, 15000);
}

async function expectExact(page, site, what) {
  const r = await expectPicture(page, site.desktop, {what: `${site.prefix}: ${what}`});
  step(`${site.prefix}: ${what}: exact over ${r.pixels} pixels`);
}

// The pixels of an X window's area changed since the screenshot before.
async function areaChanged(desktop, xid, before) {
  const o = await desktop.origin(xid);
  const now = await desktop.screenshot();
  for (let y = o.y; y < o.y + 60; y++)
    for (let x = o.x; x < o.x + 200; x++) {
      const i = (y * desktop.width + x) * 3;
      if (now.rgb[i] !== before.rgb[i]) return true;
    }
  return false;
}

// A click through the page reaches the test window of its own desktop, and no other's;
// typed text reaches its own xterm, and no other's.
async function expectInputRoutes(context, page, site, others) {
  for (const s of [site, ...others]) s.windows.clearEvents();
  const stage = await page.evaluate(() => {
    const r = document.getElementById('qv-stage').getBoundingClientRect();
    return {x: r.left, y: r.top};
  });
  const o = await site.desktop.origin(site.win);
  await page.mouse.click(stage.x + o.x + 50, stage.y + o.y + 40);
  const name = `win${site.prefix.slice(1)}`;
  await site.windows.waitEvents(
      (ev) => ev.some((e) => e.startsWith(`button ${name} release`)),
      `${site.prefix}: the click on its own desktop`);
  const othersBefore = await Promise.all(others.map((s) => s.desktop.screenshot()));
  await clickToFocus(page, site.desktop, site.xterm, 40, 30);
  await typeIntoXterm(
      context, page, site.desktop, await site.desktop.origin(site.xterm),
      `echo ${site.prefix.slice(1)}`);
  for (const [i, s] of others.entries()) {
    assert.deepEqual(
        s.windows.events.filter((e) => !e.startsWith('motion')), [],
        `${site.prefix}: input reached ${s.prefix}`);
    assert.equal(
        await areaChanged(s.desktop, s.xterm, othersBefore[i]), false,
        `${site.prefix}: typed text reached ${s.prefix}`);
  }
  step(`${site.prefix}: the click and the typed text reached its own desktop only`);
}

async function changeScene(site, round) {
  const name = `win${site.prefix.slice(1)}`;
  const colour = ((round * 0x2d5a17 + 0x406080) & 0xffffff).toString(16).padStart(6, '0');
  await site.windows.send(`fill ${name} 20 20 120 60 ${colour}`);
  await site.windows.send(`text ${name} 10 150 round ${round} of ${site.prefix}`);
}

// Both pages, one per desktop, for each transport and with the parts fetched from img?id=...
// (the canvas page and the images page): exact, and input kept to its desktop. Requests: the paths
// under the page's prefix that must (asked) or must not (unasked) have been requested.
async function routes({context, sites, proxy}) {
  const variants = [
    {query: 'png=true&stream=true', transport: 'stream', unasked: ['json', 'mouse', 'keyboard']},
    {query: 'png=true&stream=false', transport: 'poll', asked: ['json', 'mouse', 'keyboard']},
    {
      query: 'png=true&stream=false&embedimg=false',
      transport: 'poll',
      asked: ['json', 'img', 'mouse', 'keyboard']
    },
    {query: 'png=true&canvas=false&embedimg=false', asked: ['json', 'img', 'mouse', 'keyboard']},
  ];
  for (const {query, transport: want, asked = [], unasked = []} of variants) {
    step(`both pages with ${query}`);
    const pages = [];
    for (const site of sites) {
      const page = await openClient(context, `${proxy.origin}${site.prefix}/?${query}`);
      if (want) await waitTransport(page, want, `${site.prefix} on the ${want}`);
      // The requests of the long-poll and of the input, by path under the page's prefix.
      page.requests = {};
      page.on('request', (r) => {
        const where = new URL(r.url()).pathname;
        page.requests[where] = (page.requests[where] || 0) + 1;
      });
      pages.push(page);
    }
    for (const [i, site] of sites.entries()) await expectExact(pages[i], site, 'first picture');
    for (const [i, site] of sites.entries()) {
      await changeScene(site, i + 1);
      await expectInputRoutes(context, pages[i], site, sites.filter((s) => s !== site));
      for (const [k, s] of sites.entries())
        await expectExact(pages[k], s, `after ${site.prefix}'s input`);
    }
    for (const [i, page] of pages.entries()) {
      const count = (p) => page.requests[`${sites[i].prefix}/${p}`] || 0;
      for (const p of asked) assert.ok(count(p) > 0, `no ${sites[i].prefix}/${p} requests`);
      // On the stream, pictures and input went over the proxied WebSocket only.
      for (const p of unasked) assert.equal(count(p), 0, `${sites[i].prefix}/${p} requested`);
      if (want) {
        assert.equal(await transport(page), want, 'the transport changed');
        const stats = await streamStats(page);
        if (want === 'stream')
          assert.equal(stats.fallbacks, 0, 'the page fell back to the long-poll');
        else
          assert.equal(stats.opened, 0, 'stream=false opened a stream');
      }
      await page.close();
    }
  }
}

// The proxy refuses the upgrade of /a/ (first when the page opens, then while its stream is
// open) in the ways a proxy does, each with the answer the browser gets; the page falls back
// and comes back by itself.
async function fallback({context, sites, proxy}) {
  const [a, b] = sites;
  const allowing = () => [proxyLocation(a.prefix, a.upstream), proxyLocation(b.prefix, b.upstream)];
  const refusals = [
    // The program is asked for /stream without an upgrade.
    [
      'a location without the upgrade headers', /response code: 400/,
      () =>
          [proxyLocation(a.prefix, a.upstream, {upgrade: false}),
           proxyLocation(b.prefix, b.upstream)]
    ],
    [
      'a location answering 403 to the upgrade', /response code: 403/,
      () => [`    location = ${a.prefix}/stream { return 403; }`, ...allowing()]
    ],
  ];
  // A browser that does not send its logon on the upgrade, as the proxy makes it here: the
  // program itself answers 401, which Chromium reports so.
  if (auth !== 'None')
    refusals.push([
      'a location that drops the logon of the upgrade', /HTTP Authentication failed/,
      () => [streamLocation(a.prefix, a.upstream, {logon: false}), ...allowing()]
    ]);
  await proxy.reload(refusals[0][2]());
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  const upgradeErrors = [];
  page.on('websocket', (ws) => ws.on('socketerror', (e) => upgradeErrors.push(String(e))));
  // The stream is tried again soon after a refusal, instead of after 30 s.
  await page.addInitScript(() => {
    window.QV = {streamRetryMs: 300};
  });
  await page.goto(`${proxy.origin}${a.prefix}/?png=true&stream=true`);
  let round = 0;
  for (const [what, refusal, locations] of refusals) {
    step(`the proxy refuses the upgrade: ${what}`);
    const fallbacks = (await streamStats(page)).fallbacks;
    await proxy.reload(locations());
    upgradeErrors.length = 0;
    await waitFor(
        async () => (await streamStats(page)).fallbacks > fallbacks &&
            (await transport(page)) === 'poll' && upgradeErrors.length > 0,
        `the page on the long-poll after ${what}`, 15000);
    assert.match(upgradeErrors[0], refusal, `the refusal of ${what}`);
    await expectExact(page, a, `long-poll after ${what}`);
    await changeScene(a, ++round);
    await expectExact(page, a, `long-poll, changed, after ${what}`);

    step('the proxy lets the upgrade through again');
    const opened = (await streamStats(page)).opened;
    await proxy.reload(allowing());
    await waitFor(
        async () =>
            (await streamStats(page)).opened > opened && (await transport(page)) === 'stream',
        `the page back on the stream after ${what}`, 15000);
    await changeScene(a, ++round);
    await expectExact(page, a, `stream again after ${what}`);
  }
  step('the proxy restarts its worker: the open stream breaks and is opened again at once');
  const before = await streamStats(page);
  await proxy.reload(allowing());
  await waitFor(async () => {
    const now = await streamStats(page);
    return now.failures > before.failures && now.opened > before.opened &&
        (await transport(page)) === 'stream';
  }, 'the page back on a new stream', 15000);
  await changeScene(a, ++round);
  await expectExact(page, a, 'on the new stream');
  await expectInputRoutes(context, page, a, [b]);
  await expectExact(page, a, 'after the input');
}

const cases = {
  routes,
  fallback
};
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-proxy-'));
const sites =
    [new Site('/a', '3070c0', [40, 40]), new Site('/b', 'c07030', [380, 120], {https: true})];
let proxy = null, browser = null, failed = false;
try {
  const certificate = await makeCertificate(dir, 'proxy', {dns: [NAME]});
  proxy = new Nginx(dir, {port: await freePort(), name: NAME, certificate});
  for (const site of sites) await site.start(proxy.origin);
  await proxy.start(sites.map((s) => proxyLocation(s.prefix, s.upstream)));
  browser = await launch({
    viewport: {width: SIZE.width, height: SIZE.height + 22},
    args: trustingArgs([certificate.spki], `MAP ${NAME} 127.0.0.1`),
    ...(auth === 'Digest' ? {httpCredentials: CREDENTIALS} : {}),
  });
  await cases[which]({context: browser.context, sites, proxy});
  console.log('PASS');
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
  for (const site of sites)
    if (site.server && site.server.stderr)
      console.error(`--- ${site.prefix} server output ---\n${site.server.stderr.slice(-3000)}`);
  if (proxy) console.error(`--- nginx error log ---\n${proxy.log()}`);
} finally {
  if (browser) await browser.close();
  if (proxy) await proxy.stop();
  for (const site of sites) await site.stop();
  fs.rmSync(dir, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
