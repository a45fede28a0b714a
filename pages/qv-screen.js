// What the canvas page shows: the windows' own canvases stay off the page and are composed
// onto the screen, bottom to top, where their pixels changed or they moved. The screen is a
// grid of tiles, each a canvas whose pixels live in an OffscreenCanvas of its own: the
// browser hands the compositor a copy of every page canvas on every frame that changes any
// of them, but an offscreen one only when it changed, so a frame costs the tiles it touched
// instead of the whole desktop. A window that changes draw after draw in one place (a
// terminal, a video) and crosses the grid's edges gets a focus tile of its own over the
// grid, exactly its rectangle, so that its frames cost one tile instead of two or four. A
// browser without offscreen canvases gets one tile and no focus tiles.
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
  // A window is busy once it changed in this many draws in a row, each at most GAP_MS after
  // the one before, without moving; at most MAX_FOCUS focus tiles at once, each let go once
  // nothing changed under it for IDLE_MS, and none for a window above a quarter of the
  // screen (the grid serves it as well). A page may set QV.screenFocus = {draws, gapMs,
  // idleMs} instead; it is read at every draw.
  var FOCUS = {draws: 8, gapMs: 250, idleMs: 2000};
  var MAX_FOCUS = 2;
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
  var tiles = [];   // the grid: {x, y, w, h, ctx}
  var focus = [];   // focus tiles over the grid: {x, y, w, h, ctx, canvas, used}
  var damage = [];  // {x, y, w, h} of the desktop to compose again
  // window -> {x, y, w, h, draws, at}: how long it has been changing in one place
  var busy = new WeakMap();
  var changing = [];  // windows whose pixels changed since the last draw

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

  function same(a, b) { return a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h; }

  function inside(r, outer) {
    return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w &&
        r.y + r.h <= outer.y + outer.h;
  }

  // An opaque tile lets the compositor leave out what lies below it.
  function makeTile(x, y, w, h, opaque) {
    var canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    element.appendChild(canvas);
    var ctx = (offscreen ? canvas.transferControlToOffscreen() : canvas).getContext('2d', {
      alpha: !opaque
    });
    ctx.imageSmoothingEnabled = false;  // windows are drawn pixel for pixel
    return {x: x, y: y, w: w, h: h, ctx: ctx, canvas: canvas, used: 0};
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

  function settings() {
    var set = QV.screenFocus || {};
    return {
      draws: set.draws || FOCUS.draws,
      gapMs: set.gapMs || FOCUS.gapMs,
      idleMs: set.idleMs !== undefined ? set.idleMs : FOCUS.idleMs
    };
  }

  // Whether r crosses an edge of the grid: only then does a tile of its own save frames.
  function crossesGrid(r) {
    for (var t = 0; t < tiles.length; t++)
      if (intersect(r, tiles[t])) return !inside(r, tiles[t]);
    return false;
  }

  // A focus tile let go: the grid below it, not composed while it was covered, is again.
  function dropFocus(i) {
    var f = focus.splice(i, 1)[0];
    element.removeChild(f.canvas);
    add({x: f.x, y: f.y, w: f.w, h: f.h});
  }

  // Counts the draws each changed window has been changing in one place, and gives one that
  // has long enough a focus tile, composed whole now.
  function promote(order, set, now) {
    var list = changing;
    changing = [];
    for (var i = 0; i < list.length; i++) {
      var win = list[i];
      var r = intersect(rectOf(win), {x: 0, y: 0, w: width, h: height});
      if (!r) continue;
      var b = busy.get(win);
      if (!b || !same(b, r) || now - b.at > set.gapMs) {
        b = {x: r.x, y: r.y, w: r.w, h: r.h, draws: 0, at: now};
        busy.set(win, b);
      }
      b.draws++;
      b.at = now;
      if (b.draws < set.draws || r.w * r.h * 4 > width * height || !crossesGrid(r)) continue;
      if (focus.some(function(f) { return same(f, r); })) continue;
      if (focus.length >= MAX_FOCUS) {
        var oldest = 0;
        for (var k = 1; k < focus.length; k++)
          if (focus[k].used < focus[oldest].used) oldest = k;
        dropFocus(oldest);
      }
      // Opaque: a window's rectangle, which windows cover whole.
      var tile = makeTile(r.x, r.y, r.w, r.h, true);
      tile.used = now;
      compose(tile, r, order);
      focus.push(tile);
    }
  }

  return {
    element: element,

    // The desktop rectangle (x, y, w, h) changed: composed again at the next draw.
    damage: function(x, y, w, h) {
      var r = intersect({x: x, y: y, w: w, h: h}, {x: 0, y: 0, w: width, h: height});
      if (r) add(r);
    },

    // The pixels of win ({left, top, width, height}, the same object at every update) changed
    // at this update.
    changed: function(win) {
      if (offscreen && changing.indexOf(win) < 0) changing.push(win);
    },

    // A new extent clears the screen: everything is composed again.
    setSize: function(w, h) {
      if (w === width && h === height) return;
      width = w;
      height = h;
      element.innerHTML = '';
      tiles = [];
      focus = [];
      var tw = !offscreen ? w : QV.screenTile ? QV.screenTile.w : Math.ceil(w / ACROSS);
      var th = !offscreen ? h : QV.screenTile ? QV.screenTile.h : Math.ceil(h / DOWN);
      for (var y = 0; y < h; y += th)
        for (var x = 0; x < w; x += tw)
          tiles.push(makeTile(x, y, Math.min(tw, w - x), Math.min(th, h - y)));
      damage = [{x: 0, y: 0, w: w, h: h}];
    },

    // Composes the damaged rectangles from the windows, given bottom to top as
    // {canvas, left, top, width, height}: onto every focus tile they touch, and onto the
    // grid unless a focus tile covers them whole.
    draw: function(order) {
      var set = settings(), now = window.performance.now();
      for (var i = focus.length - 1; i >= 0; i--)
        if (now - focus[i].used > set.idleMs) dropFocus(i);
      promote(order, set, now);
      var rects = damage;
      damage = [];
      for (i = 0; i < rects.length; i++) {
        var covered = false;
        for (var f = 0; f < focus.length; f++) {
          var c = intersect(rects[i], focus[f]);
          if (!c) continue;
          compose(focus[f], c, order);
          focus[f].used = now;
          if (same(c, rects[i])) covered = true;
        }
        if (covered) continue;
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
      var want = {x: x, y: y, w: w, h: h};
      function read(layer, r) {
        return layer.ctx.getImageData(r.x - layer.x, r.y - layer.y, r.w, r.h).data;
      }
      // Inside the top-most focus tile that holds it, or inside one grid tile that no focus
      // tile lies over: read as it is.
      for (var f = focus.length - 1; f >= 0; f--)
        if (inside(want, focus[f])) return read(focus[f], want);
      var under = !focus.some(function(l) { return intersect(want, l); });
      for (var t = 0; under && t < tiles.length; t++)
        if (inside(want, tiles[t])) return read(tiles[t], want);
      // Else the grid, then the focus tiles over it in their order.
      var out = new Uint8ClampedArray(w * h * 4), layers = tiles.concat(focus);
      for (var i = 0; i < layers.length; i++) {
        var r = intersect(want, layers[i]);
        if (!r) continue;
        var part = read(layers[i], r);
        for (var row = 0; row < r.h; row++) {
          out.set(
              part.subarray(row * r.w * 4, (row + 1) * r.w * 4),
              ((r.y - y + row) * w + r.x - x) * 4);
        }
      }
      return out;  // transparent where nothing lies (wholly off the screen: all of it)
    }
  };
};
