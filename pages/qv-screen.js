// What the canvas page shows: the windows' own canvases stay off the page and are composed
// onto the screen, bottom to top, where their pixels changed or they moved. The screen is a
// grid of tiles, each a canvas whose pixels live in an OffscreenCanvas of its own: the
// browser hands the compositor a copy of every page canvas on every frame that changes any
// of them, but an offscreen one only when it changed, so a frame costs the tiles it touched
// instead of the whole desktop. A browser without offscreen canvases gets one tile.
var QV = window.QV || {};
window.QV = QV;

QV.createScreen = function(stage) {
  'use strict';
  // Beyond this many separate rectangles an update is composed as their bounding box.
  var MAX_RECTS = 24;
  // Two rectangles are composed as one when their bounding box is at most this many pixels
  // larger than the two: one drawImage per window instead of a row of small ones.
  var MERGE_SLACK = 4096;
  // The screen is cut into a grid of this many tiles across and down: a frame costs the page
  // a copy of each tile it changed and the compositor a surface for every tile, so smaller
  // tiles cost more than they save (measured on a 1920x1080 desktop with 6 to 40 tiles). A
  // page may set QV.screenTile = {w, h} first instead.
  var ACROSS = 3, DOWN = 3;
  var offscreen = (function() {
    try {
      return typeof window.HTMLCanvasElement.prototype.transferControlToOffscreen === 'function' &&
          !!new window.OffscreenCanvas(1, 1).getContext('2d');
    } catch (e) {
      return false;  // no OffscreenCanvas, or one without a 2D context
    }
  })();
  var element = document.createElement('div');
  element.className = 'qv-screen';
  stage.appendChild(element);
  var width = 0, height = 0;
  var tiles = [];   // {x, y, w, h, ctx}
  var damage = [];  // {x, y, w, h} of the desktop to compose again

  function intersect(a, b) {
    var x = Math.max(a.x, b.x), y = Math.max(a.y, b.y);
    var w = Math.min(a.x + a.w, b.x + b.w) - x, h = Math.min(a.y + a.h, b.y + b.h) - y;
    return w > 0 && h > 0 ? {x: x, y: y, w: w, h: h} : null;
  }

  function union(a, b) {
    var x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return {
      x: x,
      y: y,
      w: Math.max(a.x + a.w, b.x + b.w) - x,
      h: Math.max(a.y + a.h, b.y + b.h) - y
    };
  }

  // Adds r to the damage, merged with a rectangle near it.
  function add(r) {
    for (var i = 0; i < damage.length; i++) {
      var u = union(damage[i], r);
      if (u.w * u.h <= damage[i].w * damage[i].h + r.w * r.h + MERGE_SLACK) {
        damage.splice(i, 1);
        return add(u);
      }
    }
    damage.push(r);
    if (damage.length > MAX_RECTS) damage = [damage.reduce(union)];
  }

  function rectOf(win) { return {x: win.left, y: win.top, w: win.width, h: win.height}; }

  function makeTile(x, y, w, h) {
    var canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    element.appendChild(canvas);
    var ctx = (offscreen ? canvas.transferControlToOffscreen() : canvas).getContext('2d');
    ctx.imageSmoothingEnabled = false;  // windows are drawn pixel for pixel
    return {x: x, y: y, w: w, h: h, ctx: ctx};
  }

  // Composes the desktop rectangle r (inside the tile) onto the tile. Windows are opaque:
  // composing starts at the top-most window that covers r whole.
  function compose(tile, r, order) {
    var from = 0, ctx = tile.ctx;
    for (var i = order.length - 1; i >= 0; i--) {
      var c = intersect(r, rectOf(order[i]));
      if (c && c.w === r.w && c.h === r.h) {
        from = i;
        break;
      }
    }
    if (from === 0) ctx.clearRect(r.x - tile.x, r.y - tile.y, r.w, r.h);
    for (var k = from; k < order.length; k++) {
      var win = order[k], part = intersect(r, rectOf(win));
      if (part) {
        ctx.drawImage(
            win.canvas, part.x - win.left, part.y - win.top, part.w, part.h, part.x - tile.x,
            part.y - tile.y, part.w, part.h);
      }
    }
  }

  return {
    element: element,

    // The desktop rectangle (x, y, w, h) changed: composed again at the next draw.
    damage: function(x, y, w, h) {
      var r = intersect({x: x, y: y, w: w, h: h}, {x: 0, y: 0, w: width, h: height});
      if (r) add(r);
    },

    // A new extent clears the screen: everything is composed again.
    setSize: function(w, h) {
      if (w === width && h === height) return;
      width = w;
      height = h;
      element.innerHTML = '';
      tiles = [];
      var tw = !offscreen ? w : QV.screenTile ? QV.screenTile.w : Math.ceil(w / ACROSS);
      var th = !offscreen ? h : QV.screenTile ? QV.screenTile.h : Math.ceil(h / DOWN);
      for (var y = 0; y < h; y += th)
        for (var x = 0; x < w; x += tw)
          tiles.push(makeTile(x, y, Math.min(tw, w - x), Math.min(th, h - y)));
      damage = [{x: 0, y: 0, w: w, h: h}];
    },

    // Composes the damaged rectangles from the windows, given bottom to top as
    // {canvas, left, top, width, height}.
    draw: function(order) {
      var rects = damage;
      damage = [];
      for (var i = 0; i < rects.length; i++) {
        for (var t = 0; t < tiles.length; t++) {
          var r = intersect(rects[i], tiles[t]);
          if (r) compose(tiles[t], r, order);
        }
      }
    },

    // The RGBA pixels the screen shows in the desktop rectangle (x, y, w, h), transparent
    // where no window lies and off the screen; null before the screen has a size.
    pixels: function(x, y, w, h) {
      if (!tiles.length) return null;
      var want = {x: x, y: y, w: w, h: h}, out = null;
      for (var t = 0; t < tiles.length; t++) {
        var r = intersect(want, tiles[t]);
        if (!r) continue;
        var part = tiles[t].ctx.getImageData(r.x - tiles[t].x, r.y - tiles[t].y, r.w, r.h).data;
        if (r.w === w && r.h === h) return part;  // inside one tile: read as it is
        out = out || new Uint8ClampedArray(w * h * 4);
        for (var row = 0; row < r.h; row++) {
          out.set(
              part.subarray(row * r.w * 4, (row + 1) * r.w * 4),
              ((r.y - y + row) * w + r.x - x) * 4);
        }
      }
      return out || new Uint8ClampedArray(w * h * 4);  // wholly off the screen
    }
  };
};
