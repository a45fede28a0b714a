// A scrolling xterm (RATE lines a second) shown by one canvas page, on the stream or on the
// long-poll: bytes a second on the wire (a relay in front of the server counts what it
// sends), updates a second the page drew, copies among them, and the server's CPU over the
// measured period, scaled to 30 s. Private Xvfb (1920x1080, -displayfd) and openbox.
//   node bench/scroll/scroll_stream.mjs --bin BUILD/bin [--transport stream|poll]
//        [--seconds 30] [--rate 80] [--geometry 80x24+40+40]
// Prints one JSON line.
import fs from 'node:fs';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import {launch} from '../../tests/browser/lib/browser.mjs';
import {openClient} from '../../tests/browser/lib/client.mjs';
import {XDesktop} from '../../tests/browser/lib/desktop.mjs';
import {args} from '../../tests/browser/lib/harness.mjs';
import {waitFor} from '../../tests/browser/lib/keys.mjs';
import {countingRelay} from '../../tests/browser/lib/relay.mjs';
import {QvServer} from '../../tests/browser/lib/server.mjs';

const {opt} = args();
const bin = path.resolve(opt('bin', 'bin'));
const transport = opt('transport', 'stream');
const seconds = Number(opt('seconds', '30'));
const rate = Number(opt('rate', '80'));
const geometry = opt('geometry', '80x24+40+40');
const WARM_MS = 3000;

// Lines on a fixed schedule, so that a slow print is caught up, not dropped.
const printer = `
import sys, time
rate = float(sys.argv[1])
t = time.monotonic()
i = 0
while True:
    i += 1
    print("line %d of the scroll: the quick brown fox jumps over the lazy dog %d" % (i, i * 7919 % 100000), flush=True)
    t += 1 / rate
    d = t - time.monotonic()
    if d > 0:
        time.sleep(d)
`;

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // USER_HZ
}

const desktop = new XDesktop({width: 1920, height: 1080});
let server = null, browser = null, relay = null;
try {
  await desktop.start();
  server = await new QvServer(bin).prepare();
  await server.start(desktop);
  relay = await countingRelay(server.port);
  browser = await launch({viewport: {width: 1920, height: 1102}});
  const query = transport === 'stream' ? '?png=true&stream=true' : '?png=true';
  const page = await openClient(browser.context, relay.url + query);
  await waitFor(async () => (await page.evaluate(() => window.QV.client.link.transport())) ===
                    transport, `the page on the ${transport}`, 15000);
  desktop.spawn('xterm', [
    '-fn', 'fixed', '-bg', 'white', '-fg', 'black', '+sb', '-xrm', 'XTerm*cursorBlink: false',
    '-geometry', geometry, '-T', 'qv-scroll', '-e', 'python3', '-c', printer, String(rate)
  ]);
  await sleep(WARM_MS);
  const read = () => page.evaluate(() => {
    const l = window.QV.client.link;
    const s = l.transport() === 'stream' ? l.streamStats : l.stats;
    return {updates: l.transport() === 'stream' ? s.updates : s.documents, copies: s.copies || 0};
  });
  const a = {bytes: relay.bytes, cpu: cpuSeconds(server.pid), page: await read(), t: Date.now()};
  await sleep(seconds * 1000);
  const b = {bytes: relay.bytes, cpu: cpuSeconds(server.pid), page: await read(), t: Date.now()};
  const s = (b.t - a.t) / 1000;
  console.log(JSON.stringify({
    transport,
    rate,
    geometry,
    seconds: Number(s.toFixed(2)),
    bytesPerSecond: Math.round((b.bytes - a.bytes) / s),
    updatesPerSecond: Number(((b.page.updates - a.page.updates) / s).toFixed(1)),
    copiesPerSecond: Number(((b.page.copies - a.page.copies) / s).toFixed(1)),
    serverCpuPer30s: Number(((b.cpu - a.cpu) * 30 / s).toFixed(2)),
  }));
} finally {
  if (browser) await browser.close();
  if (relay) relay.close();
  if (server) await server.dispose();
  await desktop.stop();
}
