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
  const close = () => {
    inbound.destroy();
    outbound.destroy();
  };
  inbound.on('error', close).on('close', close);
  outbound.on('error', (e) => {
    console.error(`forward: ${target.host}:${target.port}: ${e.message}`);
    close();
  }).on('close', close);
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
