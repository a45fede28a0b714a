// The page's side of a stream's compression context (web/STREAM.md): one raw inflate
// (DecompressionStream('deflate-raw')) that lives as long as the stream, so that every
// update's records are read against everything the stream sent before them. An update's
// deflated bytes end in a sync flush whose empty stored block (00 00 ff ff) the server left
// off: they are written with it, and exactly the length the update announces is read back.
// A new stream takes a new inflater, as the server starts a new context.
var QV = window.QV || {};
window.QV = QV;

QV.createStreamInflater = function() {
  'use strict';
  var TAIL = new Uint8Array([0, 0, 0xff, 0xff]);
  var MAX_BYTES = 64 * 1024 * 1024;  // the most one update's records may take
  // Output short of the announced length never comes: the update is malformed. A page may
  // set QV.streamStallMs before this file runs.
  var STALL_MS = QV.streamStallMs || 5000;
  var stream = new DecompressionStream('deflate-raw');
  var writer = stream.writable.getWriter();
  var reader = stream.readable.getReader();
  var spare = null;  // inflated bytes of a chunk past what an update announced
  var chain = Promise.resolve();  // the updates inflate one after another, in order
  var failed = false;
  // Read and write failures surface through the update that waits for them.
  writer.closed.catch(function() {});
  reader.closed.catch(function() {});

  function readChunk() {
    if (spare) {
      var held = spare;
      spare = null;
      return Promise.resolve(held);
    }
    return new Promise(function(resolve, reject) {
      var timer = window.setTimeout(function() {
        reject(new Error('an update inflates to less than its length'));
      }, STALL_MS);
      reader.read().then(function(result) {
        window.clearTimeout(timer);
        if (result.done) reject(new Error('the compression context ended'));
        else resolve(result.value);
      }, function(error) {
        window.clearTimeout(timer);
        reject(error);
      });
    });
  }

  function readExactly(size) {
    var out = new Uint8Array(size), got = 0;
    function more() {
      if (got === size) return out;
      return readChunk().then(function(chunk) {
        var take = Math.min(chunk.byteLength, size - got);
        out.set(chunk.subarray(0, take), got);
        got += take;
        if (take < chunk.byteLength) spare = chunk.subarray(take);
        return more();
      });
    }
    return more();
  }

  function inflateNow(deflated, size) {
    // What an update left over belongs to no update: the stream has lost track.
    if (spare) throw new Error('an update inflated to more than its length');
    if (size === 0) {
      if (deflated.byteLength) throw new Error('deflated bytes for no records');
      return new Uint8Array(0);
    }
    var input = new Uint8Array(deflated.byteLength + TAIL.length);
    input.set(deflated, 0);
    input.set(TAIL, deflated.byteLength);
    // A write that fails errors the readable side too: the read reports it.
    writer.write(input).catch(function() {});
    return readExactly(size);
  }

  return {
    // The records of the next update (a Uint8Array of exactly size bytes), inflated after
    // those of every update given before; rejects for a malformed or oversized one, after
    // which the inflater is of no further use.
    inflate: function(deflated, size) {
      if (size > MAX_BYTES) return Promise.reject(new Error('an update too large'));
      var result = chain.then(function() {
        if (failed) throw new Error('the compression context failed before');
        return inflateNow(deflated, size);
      });
      chain = result.then(function() {}, function() { failed = true; });
      return result;
    }
  };
};
