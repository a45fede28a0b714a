// The one canvas the canvas page shows: the windows' own canvases stay off the page and are
// composed onto it, bottom to top, where their pixels changed or they moved. The browser
// composites every canvas of the page on every frame that changes any of them, so one canvas
// for the desktop costs a frame the same with 3 windows as with 50.
var QV = window.QV || {};
window.QV = QV;

QV.createScreen = function(stage) {
  'use strict';
  // Beyond this many separate rectangles an update is composed as their bounding box.
  var MAX_RECTS = 24;
  // Two rectangles are composed as one when their bounding box is at most this many pixels
  // larger than the two: one drawImage per window instead of a row of small ones.
  var MERGE_SLACK = 4096;
  var canvas = document.createElement('canvas');
  canvas.className = 'qv-screen';
  canvas.width = 0;
  canvas.height = 0;
  stage.appendChild(canvas);
  var ctx = canvas.getContext('2d');
  ctx.imageSmoothingEnabled = false;  // windows are drawn pixel for pixel
  var damage = [];  // {x, y, w, h} of the desktop to compose again

  function intersect(a, b) {
    var x = Math.max(a.x, b.x), y = Math.max(a.y, b.y);
    var w = Math.min(a.x + a.w, b.x + b.w) - x, h = Math.min(a.y + a.h, b.y + b.h) - y;
    return w > 0 && h > 0 ? {x: x, y: y, w: w, h: h} : null;
  }

  function union(a, b) {
    var x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return {x: x, y: y, w: Math.max(a.x + a.w, b.x + b.w) - x,
            h: Math.max(a.y + a.h, b.y + b.h) - y};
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

  function rectOf(win) {
    return {x: win.left, y: win.top, w: win.width, h: win.height};
  }

  // Windows are opaque: composing starts at the top-most window that covers r whole.
  function compose(r, order) {
    var from = 0;
    for (var i = order.length - 1; i >= 0; i--) {
      var c = intersect(r, rectOf(order[i]));
      if (c && c.w === r.w && c.h === r.h) {
        from = i;
        break;
      }
    }
    if (from === 0) ctx.clearRect(r.x, r.y, r.w, r.h);
    for (var k = from; k < order.length; k++) {
      var win = order[k], part = intersect(r, rectOf(win));
      if (part) {
        ctx.drawImage(win.canvas, part.x - win.left, part.y - win.top, part.w, part.h, part.x,
                      part.y, part.w, part.h);
      }
    }
  }

  return {
    canvas: canvas,

    // The desktop rectangle (x, y, w, h) changed: composed again at the next draw.
    damage: function(x, y, w, h) {
      var r = intersect({x: x, y: y, w: w, h: h}, {x: 0, y: 0, w: canvas.width, h: canvas.height});
      if (r) add(r);
    },

    // A new extent clears the screen: everything is composed again.
    setSize: function(width, height) {
      if (width === canvas.width && height === canvas.height) return;
      canvas.width = width;  // clears the canvas and its context's state
      canvas.height = height;
      ctx.imageSmoothingEnabled = false;
      damage = [{x: 0, y: 0, w: width, h: height}];
    },

    // Composes the damaged rectangles from the windows, given bottom to top as
    // {canvas, left, top, width, height}.
    draw: function(order) {
      var rects = damage;
      damage = [];
      for (var i = 0; i < rects.length; i++) compose(rects[i], order);
    }
  };
};
