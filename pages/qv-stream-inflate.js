// The page's side of a stream's compression context (web/STREAM.md): one raw inflate that
// lives as long as the stream, so that every update's records are read against everything
// the stream sent before them. The inflate is pako's (pako_inflate.min.js), run in the
// message's own task: the browser's DecompressionStream hands each update back through a
// writer, a reader and their promises, which cost the page more than the inflate itself. An
// update's deflated bytes end in a sync flush whose empty stored block (00 00 ff ff) the
// server left off: they are inflated with it, and exactly the length the update announces
// must come out. A new stream takes a new inflater, as the server starts a new context.
var QV = window.QV || {};
window.QV = QV;

QV.createStreamInflater = function() {
  'use strict';
  var TAIL = new Uint8Array([0, 0, 0xff, 0xff]);
  var MAX_BYTES = 64 * 1024 * 1024;  // the most one update's records may take
  // pako hands its output over a chunk at a time, once the chunk is full. Each update puts a
  // buffer of exactly its length in place of the chunk; past it, chunks of one byte, so that
  // a single byte more than announced shows.
  var inflator = new window.pako.Inflate({raw: true, chunkSize: 1});
  var chunks = [];
  var failed = false;
  inflator.onData = function(chunk) { chunks.push(chunk); };
  inflator.onEnd = function() {};  // an error or a final block: seen through inflator.ended

  function inflateNow(deflated, size) {
    if (size === 0) {
      if (deflated.byteLength) throw new Error('deflated bytes for no records');
      return new Uint8Array(0);
    }
    var out = new Uint8Array(size), strm = inflator.strm;
    strm.output = out;
    strm.next_out = 0;
    strm.avail_out = size;
    chunks = [];
    inflator.push(deflated, false);
    inflator.push(TAIL, false);
    // The server never ends its context: a final block is as malformed as a corrupt one.
    if (inflator.ended)
      throw new Error('a malformed update: ' + (inflator.msg || 'the context ended'));
    if (!chunks.length) throw new Error('an update inflates to less than its length');
    if (chunks.length > 1 || strm.next_out)
      throw new Error('an update inflates to more than its length');
    return out;
  }

  return {
    // The records of the next update (a Uint8Array of exactly size bytes), inflated after
    // those of every update given before; throws for a malformed or oversized one, after
    // which the inflater is of no further use.
    inflate: function(deflated, size) {
      if (failed) throw new Error('the compression context failed before');
      try {
        if (size > MAX_BYTES) throw new Error('an update too large');
        return inflateNow(deflated, size);
      } catch (e) {
        failed = true;
        throw e;
      }
    }
  };
};
