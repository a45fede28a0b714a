// Bytes on the wire from server to browser, one rule for every peer: while the page receives
// WebSocket messages (CDP counts their payload after decompression), the TCP counter of the
// server's sockets (bytes_acked from ss -ti, framing included); otherwise, for HTTP, CDP's
// encodedDataLength (headers and body as sent).
//
// The TCP counter is kept per socket (by the client's address): a sum over the server port's
// sockets drops by a socket's whole history when it closes between two readings (the page's
// idle HTTP connection timing out in the middle of a phase took 20 KB off a 24 KB reading).
// Here a socket counts what it sent between the readings; one that was not there at the first
// counts from zero; one that closed in between counts nothing, and is told in `tcp_closed`.
'use strict';

const {execFileSync} = require('child_process');

function tcpSockets(port) {
  const out = execFileSync('ss', ['-tinH', 'state', 'established', `( sport = :${port} )`],
                           {encoding: 'utf8'});
  const sockets = new Map();
  let peer = null;
  for (const line of out.split('\n')) {
    const head = /^\S+\s+\S+\s+\S+\s+(\S+)/.exec(line);
    if (head && !/^\s/.test(line)) {
      peer = head[1];
      continue;
    }
    const acked = /bytes_acked:(\d+)/.exec(line);
    if (peer && acked) sockets.set(peer, +acked[1]);
  }
  return sockets;
}

function snap(M, cdp, port) { return {cdp: cdp.snap(), tcp: tcpSockets(port)}; }

function tcpDelta(a, b) {
  let sent = 0, closed = 0;
  for (const [peer, acked] of b) sent += acked - (a.get(peer) || 0);
  for (const peer of a.keys()) if (!b.has(peer)) closed++;
  return {sent, closed, sockets: b.size};
}

function delta(M, a, b) {
  const cdp = M.CdpBytes.delta(a.cdp, b.cdp);
  const tcp = tcpDelta(a.tcp, b.tcp);
  const websocket = cdp.wsFrames > 0;
  return {
    bytes: websocket ? tcp.sent : cdp.httpRx,
    counter: websocket ? 'tcp' : 'http',
    tcp_sent: tcp.sent,
    tcp_closed: tcp.closed,
    ws_payload: cdp.wsRx,
    ws_frames: cdp.wsFrames,
    http_encoded: cdp.httpRx,
    tcp_sockets: tcp.sockets,
  };
}

module.exports = {snap, delta};
