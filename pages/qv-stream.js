// The viewer stream: the server pushes updates over a WebSocket (/stream, format in
// web/STREAM.md) and the page acknowledges each once drawn, so a slow link or a slow page
// gets fewer, fresher updates instead of a queue. When the upgrade is refused (a proxy
// without WebSocket, a logon the browser does not send on an upgrade) or the stream
// breaks, the page falls back to the long-poll of qv-link.js and tries the stream again
// a while later. Input goes on the stream while it is open (see QV.sendOnStream).
var QV = window.QV || {};
window.QV = QV;

QV.startDelivery = function(view, renderer) {
  'use strict';
  // Pause before trying the stream again after it failed; a page may set
  // QV.streamRetryMs before this file runs.
  var RETRY_MS = QV.streamRetryMs || 30000;
  var REOPEN_MS = 500;  // after a stream that had worked breaks
  var MAX_INPUT_BUFFERED = 64 * 1024;
  var REC_WINDOW_LIST = 1, REC_WINDOW = 2, REC_FILL = 3, REC_IMAGE = 4;
  var FORMAT_PNG = 2, FORMAT_JPEG = 3, FORMAT_RGB = 5, FORMAT_PALETTE = 6;
  var FLAG_WHOLE = 1, FLAG_FILES = 2;
  var REC_COPY = 5, REC_REUSE = 6, REC_STORE = 7;
  var MSG_ACK = 1, MSG_MOUSE = 2, MSG_KEYBOARD = 3, MSG_WHEEL = 4;

  var token = QV.makeViewerToken();
  var latest = null;  // the newest document, for a listener that starts late
  var listeners = [];
  var poll = null;     // the long-poll while it delivers
  var socket = null;   // the stream, open or opening
  var windows = null;  // the latest window list (frame document without parts)
  var queue = [];      // updates not yet drawn, in order: {doc, whole, serial, ready, failed}
  var flushPlanned = false;
  var lateFlushTimer = null;
  var lastDrawAt = -Infinity;  // performance.now() of the last draw
  var QUIET_MS = 100;
  var retryTimer = null;
  var cache = null;     // the stream's picture cache (qv-stream-cache.js), new with each stream
  var inflater = null;  // the stream's compression context (qv-stream-inflate.js), likewise
  var serial = 0;       // updates received on the stream: the n-th is serial n
  var streamStats = {
    documents: 0,
    resets: 0,
    failures: 0,
    pending: 0,
    state: 'connecting',
    lastStatus: 0,
    idleLimitMs: 10000,
    updates: 0,
    bytes: 0,
    opened: 0,
    fallbacks: 0,
    reuses: 0,
    stores: 0,
    copies: 0,
    images: {rgb: 0, palette: 0, png: 0, jpeg: 0}
  };

  function streamUrl() {
    var base = window.location.pathname.replace(/[^\/]*$/, '');
    return (window.location.protocol === 'https:' ? 'wss://' : 'ws://') + window.location.host +
        base + (QV.streamPath || 'stream') + '?viewer=' + token;
  }

  function tell(doc) {
    latest = doc;
    for (var i = 0; i < listeners.length; i++) listeners[i](doc);
  }

  // The window of the latest list with that hwnd. Operations for a window the list does not
  // hold: the page has lost track.
  function windowOf(hwnd) {
    var list = windows ? windows.windows : [];
    for (var i = 0; i < list.length; i++)
      if (String(list[i].hwnd) === hwnd) return list[i];
    throw new Error('an update for an unknown window');
  }

  // An update's header: flags, the records' inflated length and, when image files follow
  // them, their deflated length (varints); the deflated records and the files.
  function readHeader(buffer) {
    var bytes = new Uint8Array(buffer), p = 0;
    function varint() {
      for (var value = 0, shift = 0; shift < 35; shift += 7) {
        if (p >= bytes.length) throw new Error('a header cut short');
        var b = bytes[p++];
        value += (b & 0x7f) * Math.pow(2, shift);
        if (!(b & 0x80)) return value;
      }
      throw new Error('a length too long');
    }
    if (!bytes.length || (bytes[0] & ~(FLAG_WHOLE | FLAG_FILES))) throw new Error('not an update');
    var flags = bytes[p++], size = varint();
    var deflated = flags & FLAG_FILES ? varint() : bytes.length - p;
    if (p + deflated > bytes.length) throw new Error('records cut short');
    var files = bytes.subarray(p + deflated);
    return {
      whole: (flags & FLAG_WHOLE) !== 0,
      size: size,
      deflated: bytes.subarray(p, p + deflated),
      files: files
    };
  }

  // Reads the update into item; throws for a malformed one, which drops the stream.
  function receive(buffer, item) {
    var head = readHeader(buffer);
    item.whole = head.whole;
    decode(inflater.inflate(head.deflated, head.size), head.files, item);
  }

  // The update's records (and the files after them) as a document the renderer draws: the
  // window list with, per window, its operations as parts (fill: a colour; RGB and palette
  // pixels: an ImageData; PNG, JPEG: an ImageBitmap, decoded off the main thread; copy: a
  // move of the window's own pixels; paint: a cache operation on the window's canvas). The
  // item is ready to draw once every picture of it is decoded.
  function decode(records, files, item) {
    var data = new DataView(records.buffer, records.byteOffset, records.byteLength), p = 0, f = 0;
    function u8() { return data.getUint8(p++); }
    function u16() {
      var v = data.getUint16(p, true);
      p += 2;
      return v;
    }
    function u32() {
      var v = data.getUint32(p, true);
      p += 4;
      return v;
    }
    function file(size) {
      if (f + size > files.length) throw new Error('an image file cut short');
      f += size;
      return files.subarray(f - size, f);
    }
    var parts = {};  // hwnd -> parts
    var listed = false;
    var jobs = [];
    while (p < records.length) {
      var kind = u8();
      if (kind === REC_WINDOW_LIST) {
        var length = u32();
        if (p + length > records.length) throw new Error('a window list cut short');
        var text = new TextDecoder().decode(records.subarray(p, p + length));
        p += length;
        windows = JSON.parse(text);
        listed = true;
      } else if (kind === REC_WINDOW) {
        var hwnd = String(u32() | 0), count = u32(), list = parts[hwnd] = parts[hwnd] || [];
        var target = windowOf(hwnd);
        for (var i = 0; i < count; i++) {
          var op = u8(), x = u16(), y = u16(), w = u16(), h = u16();
          if (op === REC_FILL) {
            var r = u8(), g = u8(), b = u8();
            list.push({x: x, y: y, w: w, h: h, fill: 'rgb(' + r + ',' + g + ',' + b + ')'});
          } else if (op === REC_IMAGE) {
            var format = u8(), part = {x: x, y: y, w: w, h: h};
            if (format === FORMAT_RGB) {
              streamStats.images.rgb++;
              p = rgbPixels(records, p, part);
            } else if (format === FORMAT_PALETTE) {
              streamStats.images.palette++;
              p = palettePixels(records, p, part);
            } else if (format === FORMAT_PNG || format === FORMAT_JPEG) {
              streamStats.images[format === FORMAT_JPEG ? 'jpeg' : 'png']++;
              var type = format === FORMAT_JPEG ? 'image/jpeg' : 'image/png';
              jobs.push(decodeImage(new Blob([file(u32())], {type: type}), part));
            } else {
              throw new Error('unknown image format');
            }
            list.push(part);
          } else if (op === REC_REUSE) {
            list.push(cache.reuse(u16(), x, y, w, h));
            streamStats.reuses++;
          } else if (op === REC_STORE) {
            list.push(cache.store(u16(), x, y, w, h, target));
            streamStats.stores++;
          } else if (op === REC_COPY) {
            // A scroll: the window's own pixels of the rectangle, moved by (dx, dy).
            var dx = data.getInt16(p, true), dy = data.getInt16(p + 2, true);
            p += 4;
            list.push({x: x, y: y, w: w, h: h, copy: {dx: dx, dy: dy}});
            streamStats.copies++;
          } else {
            throw new Error('unknown operation ' + op);
          }
        }
      } else {
        throw new Error('unknown record ' + kind);
      }
    }
    if (p !== records.length || f !== files.length) throw new Error('bytes after the update');
    if (!windows) throw new Error('an update before the window list');
    if (listed) tell(windows);
    item.doc = {
      windows: windows.windows.map(function(win) {
        var copy = {};
        Object.keys(win).forEach(function(k) { copy[k] = win[k]; });
        copy.imgs = parts[win.hwnd] || [];
        delete parts[win.hwnd];
        return copy;
      })
    };
    if (!jobs.length) {
      item.ready = true;
      planFlush();
      return;
    }
    Promise.all(jobs).then(
        function() {
          if (item.dropped) return closeImages(item);
          item.ready = true;
          planFlush();
        },
        function() {
          if (item.dropped) return closeImages(item);
          item.failed = true;
          planFlush();
        });
  }

  // R G B bytes of the part's size at p, as an ImageData; where they end.
  function rgbPixels(bytes, p, part) {
    var size = part.w * part.h * 3;
    if (p + size > bytes.length) throw new Error('pixels cut short');
    var pixels = new ImageData(part.w, part.h), out = pixels.data;
    for (var s = p, d = 0; s < p + size; s += 3, d += 4) {
      out[d] = bytes[s];
      out[d + 1] = bytes[s + 1];
      out[d + 2] = bytes[s + 2];
      out[d + 3] = 255;
    }
    part.pixels = pixels;
    return p + size;
  }

  // A palette at p (n colours, then column by column the indices packed top to bottom,
  // each column on bytes of its own, its top pixel in the high bits) as an ImageData; where
  // it ends.
  function palettePixels(bytes, p, part) {
    var n = bytes[p];
    if (!(n >= 2 && n <= 16)) throw new Error('a palette of ' + n + ' colours');
    var bits = n <= 2 ? 1 : n <= 4 ? 2 : 4, perByte = 8 / bits, mask = (1 << bits) - 1;
    var column = Math.ceil(part.h * bits / 8), colours = p + 1, start = colours + n * 3;
    var end = start + column * part.w, w = part.w;
    if (end > bytes.length) throw new Error('a palette cut short');
    var pixels = new ImageData(part.w, part.h), out = pixels.data;
    for (var x = 0; x < w; x++) {
      var at = start + x * column;
      for (var y = 0; y < part.h; y++) {
        var shift = 8 - bits - (y % perByte) * bits;
        var index = (bytes[at + Math.floor(y / perByte)] >> shift) & mask;
        if (index >= n) throw new Error('an index past the palette');
        var c = colours + index * 3, d = (y * w + x) * 4;
        out[d] = bytes[c];
        out[d + 1] = bytes[c + 1];
        out[d + 2] = bytes[c + 2];
        out[d + 3] = 255;
      }
    }
    part.pixels = pixels;
    return end;
  }

  function decodeImage(blob, part) {
    return window.createImageBitmap(blob, QV.exactDecode)
        .then(function(image) { part.image = image; });
  }

  function closeImages(item) {
    if (!item.doc) return;
    item.doc.windows.forEach(function(win) {
      win.imgs.forEach(function(part) {
        if (part.image) part.image.close();
        part.image = null;
      });
    });
  }

  // Updates of a stream that ended are never drawn: a new one starts with the whole picture.
  function dropQueue() {
    queue.forEach(function(item) {
      item.dropped = true;
      closeImages(item);
    });
    queue = [];
  }

  // Draws the updates in the order they came, each once its pictures are decoded, and
  // acknowledges the last one drawn.
  function flush() {
    flushPlanned = false;
    var last = null;
    while (queue.length && (queue[0].ready || queue[0].failed)) {
      if (queue[0].failed) {
        // A picture the browser cannot decode: the page has lost track.
        dropQueue();
        if (socket) socket.close();
        return;
      }
      var item = queue.shift();
      renderer.apply(item.doc, item.whole);
      streamStats.documents++;
      if (item.whole) streamStats.resets++;
      last = item.serial;
    }
    streamStats.pending = queue.length;
    if (last === null) return;
    lastDrawAt = window.performance.now();
    if (renderer.afterFrame) renderer.afterFrame();
    if (socket && socket.readyState === 1) {
      var ack = new DataView(new ArrayBuffer(5));
      ack.setUint8(0, MSG_ACK);
      ack.setUint32(1, last, true);
      socket.send(ack.buffer);
    }
  }

  // A hidden tab gets no animation frames; it still draws and acknowledges, a quarter of a
  // second late. One such timer at a time: a timer task per update costs more than the update.
  function planLateFlush() {
    if (lateFlushTimer !== null) return;
    lateFlushTimer = window.setTimeout(function() {
      lateFlushTimer = null;
      if (flushPlanned) flush();
    }, 250);
  }

  function planFlush() {
    if (flushPlanned) return;
    // The first update after a quiet while is drawn at once: nothing else is coming to be
    // drawn with it, and it need not wait up to a frame for the next animation frame.
    if (window.performance.now() - lastDrawAt > QUIET_MS) {
      flush();
      return;
    }
    flushPlanned = true;
    if (window.requestAnimationFrame) window.requestAnimationFrame(flush);
    planLateFlush();
  }

  // The stream unless the page's address says stream=false (or QV.transport = 'poll' is set
  // before this file runs); QV.transport = 'stream' takes it whatever the address says.
  var wanted = QV.transport === 'stream' ||
      (QV.transport !== 'poll' && !/[?&]stream=false(&|$)/.test(window.location.search));

  function setState(state) {
    streamStats.state = state;
    view.setState(state);
    view.showMessage(null);
  }

  function fallBack() {
    if (!wanted) {
      if (!poll) {
        poll = QV.startLink(view, renderer);
        poll.listen(tell);
      }
      return;
    }
    streamStats.fallbacks++;
    if (!poll) {
      poll = QV.startLink(view, renderer);
      poll.listen(tell);
    } else {
      poll.resume();
    }
    window.clearTimeout(retryTimer);
    retryTimer = window.setTimeout(openStream, RETRY_MS);
  }

  function openStream() {
    retryTimer = null;
    var opened = false;
    var ws;
    try {
      ws = new WebSocket(streamUrl());
    } catch (e) {
      fallBack();
      return;
    }
    ws.binaryType = 'arraybuffer';
    socket = ws;
    ws.onopen = function() {
      opened = true;
      streamStats.opened++;
      // The stream delivers from here on; what the long-poll still brings is dropped.
      if (poll) poll.pause();
      dropQueue();
      cache = QV.createStreamCache();
      inflater = QV.createStreamInflater();
      serial = 0;
      setState('connected');
    };
    ws.onmessage = function(event) {
      if (socket !== ws || typeof event.data === 'string') return;
      streamStats.updates++;
      streamStats.bytes += event.data.byteLength;
      var item =
          {doc: null, whole: false, serial: ++serial, ready: false, failed: false, dropped: false};
      // In the queue first: an update without pictures is ready, and may be drawn, at once.
      queue.push(item);
      try {
        receive(event.data, item);
      } catch (e) {
        // A new stream starts with the whole picture.
        item.failed = true;
        ws.close();
        return;
      }
      // Its frame is planned once its pictures are decoded: an animation frame asked for
      // now would draw nothing and still cost the page a frame.
      streamStats.pending = queue.length;
    };
    ws.onclose = function() {
      if (socket !== ws) return;
      socket = null;
      dropQueue();
      streamStats.failures++;
      // Until the stream is back, the long-poll shows the desktop; one that had worked is
      // tried again soon.
      fallBack();
      if (opened) {
        window.clearTimeout(retryTimer);
        retryTimer = window.setTimeout(openStream, REOPEN_MS);
      }
    };
  }

  // Input over the stream while it is open: path is what the long-poll would request
  // ("mouse?...", "keyboard?...", "wheel?..."). False when it must go as a request.
  QV.sendOnStream = function(path) {
    if (!socket || socket.readyState !== 1 || poll && !poll.paused()) return false;
    if (socket.bufferedAmount > MAX_INPUT_BUFFERED) return false;
    var m = /^(?:.*\/)?(mouse|keyboard|wheel)\?([!-~]{1,1024})$/.exec(path);
    if (!m) return false;
    var kind = m[1] === 'mouse' ? MSG_MOUSE : m[1] === 'keyboard' ? MSG_KEYBOARD : MSG_WHEEL;
    var bytes = new Uint8Array(1 + m[2].length);
    bytes[0] = kind;
    for (var i = 0; i < m[2].length; i++) bytes[i + 1] = m[2].charCodeAt(i);
    socket.send(bytes.buffer);
    return true;
  };

  setState('connecting');
  if (wanted && window.WebSocket && window.DataView && window.TextDecoder &&
      window.createImageBitmap && window.pako) {
    openStream();
  } else {
    fallBack();
  }
  return {
    // The stats of what delivers now: the stream's, or the long-poll's.
    get stats() { return poll && !poll.paused() ? poll.stats : streamStats; },
    streamStats: streamStats,
    transport: function() { return poll && !poll.paused() ? 'poll' : 'stream'; },
    lostTrack: function() {
      if (poll && !poll.paused()) {
        poll.lostTrack();
      } else if (socket) {
        socket.close();
      }
    },
    listen: function(f) {
      listeners.push(f);
      if (latest) f(latest);
    },
    viewer: token
  };
};
