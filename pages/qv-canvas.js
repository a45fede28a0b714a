// Renderer of the canvas page: one canvas per window, off the page, composed onto the page's
// screen (qv-screen.js) at its desktop position and in its stacking order. Images are
// decoded off the main path (createImageBitmap) before their document is drawn, so that a
// burst of parts paints as one frame. Embedded pictures stay decoded for a while: scrolling
// text sends the same pictures again at other places, and those are drawn without being
// decoded again.
var QV = window.QV || {};
window.QV = QV;

QV.createCanvasRenderer = function(view) {
  'use strict';
  var screen = QV.createScreen(view.stage);
  var wins = {};   // hwnd -> {canvas, ctx, width, height, left, top, zidx}
  var order = [];  // the windows, bottom to top
  // data URI -> {decoded (promise), image, pixels, users}, least recently used first. Users:
  // the parts of documents not yet drawn that show it; such a picture is never let go.
  var kept = new Map();
  var keptPixels = 0;
  var KEEP_PIXELS = 8 * 1024 * 1024;

  function base64ToBlob(data) {
    var comma = data.indexOf(',');
    var type = data.substring(5, data.indexOf(';'));
    var bin = window.atob(data.substring(comma + 1));
    var bytes = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new Blob([bytes], {type: type});
  }

  // A cached image is fetched exactly once: its ID leaves the server's cache with the answer.
  function fetchBlob(url) {
    return window.fetch(url, {cache: 'no-store', credentials: 'same-origin'}).then(function(r) {
      if (!r.ok) throw new Error('image ' + url + ': ' + r.status);
      return r.blob();
    });
  }

  function decodeWithElement(src) {
    return new Promise(function(resolve, reject) {
      var img = new Image();
      img.onload = function() { resolve(img); };
      img.onerror = reject;
      img.src = src;
    });
  }

  function decode(src) {
    var embedded = src.indexOf('data:') === 0;
    if (!window.createImageBitmap || !window.fetch) return decodeWithElement(src);
    var blob = embedded ? Promise.resolve(base64ToBlob(src)) : fetchBlob(src);
    return blob.then(function(b) { return window.createImageBitmap(b, QV.exactDecode); });
  }

  function whiten(w, x, y, width, height) {
    w.ctx.fillStyle = '#ffffff';
    w.ctx.fillRect(x, y, width, height);
  }

  function makeWindow(width, height) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    // Opaque: composing it onto the screen is a copy, not a blend.
    var ctx = canvas.getContext('2d', {alpha: false});
    var w = {canvas: canvas, ctx: ctx, width: width, height: height, left: 0, top: 0, zidx: null};
    whiten(w, 0, 0, width, height);
    return w;
  }

  function damageWindow(w) { screen.damage(w.left, w.top, w.width, w.height); }

  // The part's rectangle of the window (a copy's where it lands) changed on the screen.
  function damagePart(w, part) {
    var dx = part.copy ? part.copy.dx : 0, dy = part.copy ? part.copy.dy : 0;
    screen.damage(w.left + part.x + dx, w.top + part.y + dy, part.w, part.h);
  }

  // A size change keeps the old picture's top-left part; what is new turns white.
  function resize(w, width, height) {
    var keep = document.createElement('canvas');
    keep.width = Math.min(w.width, width);
    keep.height = Math.min(w.height, height);
    if (keep.width > 0 && keep.height > 0) keep.getContext('2d').drawImage(w.canvas, 0, 0);
    w.canvas.width = width;  // clears the canvas
    w.canvas.height = height;
    w.width = width;
    w.height = height;
    whiten(w, 0, 0, width, height);
    if (keep.width > 0 && keep.height > 0) w.ctx.drawImage(keep, 0, 0);
  }

  // A window that moves or changes its place in the stack is composed again where it was and
  // where it is. True when the stack changed.
  function place(w, win) {
    if (w.left === win.left && w.top === win.top && w.zidx === win.zidx) return false;
    damageWindow(w);
    w.left = win.left;
    w.top = win.top;
    w.zidx = win.zidx;
    damageWindow(w);
    return true;
  }

  function stack() {
    order = Object.keys(wins).map(function(hwnd) { return wins[hwnd]; });
    order.sort(function(a, b) { return a.zidx - b.zidx; });
  }

  // The decoded picture of an embedded image, decoded now or kept from before.
  function keptImage(src) {
    var entry = kept.get(src);
    if (entry) {
      kept.delete(src);  // to the most recently used end
    } else {
      entry = {image: null, pixels: 0, users: 0};
      entry.decoded = decode(src).then(
          function(image) {
            entry.image = image;
            entry.pixels = image.width * image.height;
            keptPixels += entry.pixels;
            return image;
          },
          function(error) {
            if (kept.get(src) === entry) kept.delete(src);
            throw error;
          });
    }
    kept.set(src, entry);
    entry.users++;
    return entry;
  }

  // Lets go of the least recently used pictures that no document still to be drawn shows.
  function trimKept() {
    if (keptPixels <= KEEP_PIXELS) return;
    var gone = [];
    kept.forEach(function(entry, src) {
      if (keptPixels <= KEEP_PIXELS || entry.users > 0 || !entry.image) return;
      keptPixels -= entry.pixels;
      if (entry.image.close) entry.image.close();
      gone.push(src);
    });
    gone.forEach(function(src) { kept.delete(src); });
  }

  function draw(w, part) {
    var img = part.image;
    var sw = Math.min(part.w, img.width), sh = Math.min(part.h, img.height);
    if (sw > 0 && sh > 0) w.ctx.drawImage(img, 0, 0, sw, sh, part.x, part.y, sw, sh);
  }

  function release(part) {
    if (part.kept) {
      part.kept.users--;
      part.kept = null;
    } else if (part.image && part.image.close) {
      part.image.close();
    }
    part.image = null;
  }

  return {
    // Decodes every part of the document; ready(false) when one could not be had.
    prepare: function(doc, reset, ready) {
      var jobs = [], ok = true;
      doc.windows.forEach(function(win) {
        (win.imgs || []).forEach(function(part) {
          var decoded;
          if (part.img.indexOf('data:') === 0) {
            part.kept = keptImage(part.img);
            decoded = part.kept.decoded;
          } else {
            decoded = decode(QV.pageRelative(part.img));
          }
          jobs.push(
              decoded.then(function(image) { part.image = image; }, function() { ok = false; }));
        });
      });
      Promise.all(jobs).then(function() { ready(ok); });
    },

    apply: function(doc, reset) {
      var present = {}, restack = false;
      var extent = QV.desktopExtent(doc.windows);
      screen.setSize(extent.width, extent.height);
      doc.windows.forEach(function(win) {
        present[win.hwnd] = true;
        var w = wins[win.hwnd];
        if (!w) {
          w = wins[win.hwnd] = makeWindow(win.width, win.height);
        } else if (w.width !== win.width || w.height !== win.height) {
          damageWindow(w);  // what it no longer covers shows what lies below
          resize(w, win.width, win.height);
          damageWindow(w);
        }
        if (place(w, win)) restack = true;
        if (reset) {
          whiten(w, 0, 0, w.width, w.height);
          damageWindow(w);
        }
        if (win.imgs && win.imgs.length) screen.changed(w);
        (win.imgs || []).forEach(function(part) {
          damagePart(w, part);
          if (part.image) {
            draw(w, part);
          } else if (part.fill) {
            w.ctx.fillStyle = part.fill;
            w.ctx.fillRect(part.x, part.y, part.w, part.h);
          } else if (part.pixels) {
            w.ctx.putImageData(part.pixels, part.x, part.y);
          } else if (part.paint) {
            part.paint(w.ctx);
          } else if (part.copy) {
            // Onto itself: the canvas reads the source as it was before the draw, so an
            // overlapping move is exact.
            w.ctx.drawImage(
                w.canvas, part.x, part.y, part.w, part.h, part.x + part.copy.dx,
                part.y + part.copy.dy, part.w, part.h);
          }
          release(part);
        });
      });
      Object.keys(wins).forEach(function(hwnd) {
        if (present[hwnd]) return;
        damageWindow(wins[hwnd]);
        delete wins[hwnd];
        restack = true;
      });
      if (restack) stack();
      screen.draw(order);
      view.setExtent(extent.width, extent.height);
      trimKept();
    },

    // Images still on their way to the screen (none: documents are drawn decoded).
    loading: function() { return 0; },

    // Pixels of the pictures kept decoded.
    keptPixels: function() { return keptPixels; },

    // RGBA of the desktop rectangle as the page shows it (transparent where no window lies).
    screenPixels: function(x, y, w, h) { return screen.pixels(x, y, w, h); }
  };
};
