// A TCP relay on a port of its own in front of a server that counts the bytes the server
// sends through it: the bytes on the wire of the pages that use it, whatever their transport
// compresses. Every relayed socket is ended by close().
import net from 'node:net';

export async function countingRelay(port) {
  const relay = {bytes: 0, sockets: new Set()};
  relay.server = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    for (const s of [client, upstream]) {
      relay.sockets.add(s);
      s.on('error', () => {});
      s.on('close', () => relay.sockets.delete(s));
    }
    client.pipe(upstream);
    upstream.on('data', (chunk) => { relay.bytes += chunk.length; });
    upstream.pipe(client);
    client.on('close', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
  });
  await new Promise((resolve) => relay.server.listen(0, '127.0.0.1', resolve));
  relay.url = `http://127.0.0.1:${relay.server.address().port}/`;
  relay.close = () => {
    for (const s of relay.sockets) s.destroy();
    relay.server.close();
  };
  return relay;
}
