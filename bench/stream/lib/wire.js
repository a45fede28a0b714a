// Bytes on the wire from server to browser, one rule for every peer: while the page receives
// WebSocket messages (CDP counts their payload after decompression), the TCP counter of the
// server's sockets (bytes_acked from ss -ti, framing included); otherwise, for HTTP, CDP's
// encodedDataLength (headers and body as sent).
'use strict';

function snap(M, cdp, port) { return {cdp: cdp.snap(), tcp: M.tcpBytes(port)}; }

function delta(M, a, b) {
  const cdp = M.CdpBytes.delta(a.cdp, b.cdp);
  const tcp = b.tcp.sent - a.tcp.sent;
  const websocket = cdp.wsFrames > 0;
  return {
    bytes: websocket ? tcp : cdp.httpRx,
    counter: websocket ? 'tcp' : 'http',
    tcp_sent: tcp,
    ws_payload: cdp.wsRx,
    ws_frames: cdp.wsFrames,
    http_encoded: cdp.httpRx,
    tcp_sockets: b.tcp.sockets,
  };
}

module.exports = {snap, delta};
