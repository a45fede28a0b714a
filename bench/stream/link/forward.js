#!/usr/bin/env node
// A TCP relay for the constrained link: node forward.js LISTEN_HOST:PORT TARGET_HOST:PORT
// (PORT 0: any free port). Prints "listening HOST:PORT" once it accepts. Nagle off on both
// legs, so a relay adds no waiting of its own; ends on SIGTERM.
'use strict';
const net = require('net');

function parse(text) {
  const m = /^(.+):(\d+)$/.exec(text || '');
  if (!m) throw new Error(`expected HOST:PORT, got ${text}`);
  return {host: m[1], port: +m[2]};
}

const [listen, target] = process.argv.slice(2).map(parse);
const server = net.createServer((inbound) => {
  inbound.setNoDelay(true);
  const outbound = net.connect(target.port, target.host);
  outbound.setNoDelay(true);
  // A side that ends is ended on the other side after what is still buffered there has
  // been written (pipe does that); only an error drops both at once.
  const fail = (e) => {
    if (e) console.error(`forward: ${e.message}`);
    inbound.destroy();
    outbound.destroy();
  };
  inbound.on('error', fail);
  outbound.on('error', fail);
  inbound.pipe(outbound);
  outbound.pipe(inbound);
});
server.on('error', (e) => {
  console.error(`forward: ${e.message}`);
  process.exit(1);
});
server.listen(listen.port, listen.host, () => {
  const a = server.address();
  console.log(`listening ${a.address}:${a.port}`);
});
process.on('SIGTERM', () => process.exit(0));
