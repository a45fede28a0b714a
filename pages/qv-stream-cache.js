// The picture cache of one viewer stream (web/STREAM.md, "Reuse"): a store operation keeps
// the pixels of a window's rectangle under the id the server names, a reuse operation draws
// an entry again. The server chooses every id and models the cache exactly, so the page
// needs no rule of its own for what stays: an id that is stored again holds the new pixels.
// Entries live in one atlas canvas of ENTRIES cells of SIDE x SIDE pixels (16 MiB at most),
// made at the first store. A new stream starts with a new, empty cache, as the server's.
var QV = window.QV || {};
window.QV = QV;

QV.createStreamCache = function() {
  'use strict';
  var ENTRIES = 1024, SIDE = 64, PER_ROW = 32;
  var atlas = null, atlasCtx = null;
  // The size of what each id holds as the updates are read (they are drawn later, in the
  // same order): a reuse is checked against it before anything is drawn.
  var sizes = [];

  function cell(id) {
    return {x: (id % PER_ROW) * SIDE, y: Math.floor(id / PER_ROW) * SIDE};
  }

  function ensureAtlas() {
    if (atlas) return;
    atlas = document.createElement('canvas');
    atlas.width = PER_ROW * SIDE;
    atlas.height = (ENTRIES / PER_ROW) * SIDE;
    atlasCtx = atlas.getContext('2d');
    atlasCtx.imageSmoothingEnabled = false;
  }

  function checkId(id) {
    if (id >= ENTRIES) throw new Error('cache id ' + id + ' out of range');
  }

  return {
    // The part that keeps the rectangle (x, y, w, h) of a window of the given size under
    // id, once what comes before it is drawn; throws for one the cache cannot hold.
    store: function(id, x, y, w, h, win) {
      checkId(id);
      if (w < 1 || h < 1 || w > SIDE || h > SIDE || x + w > win.width || y + h > win.height)
        throw new Error('a store of ' + w + 'x' + h + ' at ' + x + ',' + y);
      sizes[id] = {w: w, h: h};
      return {x: x, y: y, w: w, h: h, paint: function(ctx) {
        ensureAtlas();
        var c = cell(id);
        atlasCtx.clearRect(c.x, c.y, SIDE, SIDE);
        atlasCtx.drawImage(ctx.canvas, x, y, w, h, c.x, c.y, w, h);
      }};
    },

    // The part that draws entry id at (x, y); throws when the entry is not of that size.
    reuse: function(id, x, y, w, h) {
      checkId(id);
      var held = sizes[id];
      if (!held || held.w !== w || held.h !== h)
        throw new Error('a reuse of ' + w + 'x' + h + ' from entry ' + id);
      return {x: x, y: y, w: w, h: h, paint: function(ctx) {
        var c = cell(id);
        ctx.drawImage(atlas, c.x, c.y, w, h, x, y, w, h);
      }};
    }
  };
};
