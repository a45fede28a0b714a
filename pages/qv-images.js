// Renderer of the page without canvas: each window is a white box at its desktop position,
// stacked by its z-index, holding the parts as positioned img elements, newest on top.
// Images that a later one covers completely are removed once that one has loaded, so the
// page does not grow without bound. Plain ES5 for old browsers.
var QV = window.QV || {};
window.QV = QV;

QV.createImagesRenderer = function(view, onLost) {
  'use strict';
  var stage = view.stage;
  var wins = {};  // hwnd -> {box, width, height, parts: [record]}
  var loading = 0;

  // record: the img element, its rectangle and the part of it still shown (window pixels).
  function clipStyle(r) {
    return 'rect(' + (r.top - r.y) + 'px,' + (r.right - r.x) + 'px,' + (r.bottom - r.y) + 'px,' +
        (r.left - r.x) + 'px)';
  }

  function settle(r) {
    if (!r.pending) return;
    r.pending = false;
    loading--;
    r.el.onload = r.el.onerror = null;
  }

  function remove(w, r) {
    settle(r);
    if (r.el.parentNode) r.el.parentNode.removeChild(r.el);
    for (var i = 0; i < w.parts.length; i++) {
      if (w.parts[i] === r) {
        w.parts.splice(i, 1);
        return;
      }
    }
  }

  function covers(a, b) {
    return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
  }

  function prune(w, newest) {
    for (var i = w.parts.length - 1; i >= 0; i--) {
      var r = w.parts[i];
      if (r === newest) continue;
      if (r.seq < newest.seq && covers(newest, r)) remove(w, r);
    }
  }

  var seq = 0;
  function addPart(w, part) {
    var el = document.createElement('img');
    var r = {
      el: el,
      seq: ++seq,
      x: part.x,
      y: part.y,
      left: part.x,
      top: part.y,
      right: part.x + part.w,
      bottom: part.y + part.h,
      pending: true
    };
    el.className = 'qv-part';
    el.setAttribute('draggable', 'false');
    el.setAttribute('alt', '');
    el.style.left = part.x + 'px';
    el.style.top = part.y + 'px';
    el.style.width = part.w + 'px';
    el.style.height = part.h + 'px';
    loading++;
    el.onload = function() {
      settle(r);
      prune(w, r);
    };
    el.onerror = function() {
      remove(w, r);
      onLost();
    };
    w.parts.push(r);
    w.box.appendChild(el);
    el.src = QV.pageRelative(part.img);
  }

  function makeWindow(hwnd) {
    var box = document.createElement('div');
    box.className = 'qv-window qv-box';
    box.setAttribute('data-hwnd', hwnd);
    stage.appendChild(box);
    return {box: box, width: -1, height: -1, parts: []};
  }

  // A size change keeps the old picture's top-left part; what is new is the box's white.
  // Parts are clipped for good, so that they stay hidden if the window grows again.
  function resize(w, width, height) {
    w.width = width;
    w.height = height;
    w.box.style.width = width + 'px';
    w.box.style.height = height + 'px';
    for (var i = w.parts.length - 1; i >= 0; i--) {
      var r = w.parts[i];
      if (r.right <= width && r.bottom <= height) continue;
      r.right = Math.min(r.right, width);
      r.bottom = Math.min(r.bottom, height);
      if (r.right <= r.left || r.bottom <= r.top) {
        remove(w, r);
      } else {
        r.el.style.clip = clipStyle(r);
      }
    }
  }

  function clear(w) {
    while (w.parts.length) remove(w, w.parts[0]);
  }

  return {
    prepare: function(doc, reset, ready) {
      ready(true);  // the img elements load themselves
    },

    apply: function(doc, reset) {
      var present = {}, i, j;
      for (i = 0; i < doc.windows.length; i++) {
        var win = doc.windows[i];
        present[win.hwnd] = true;
        var w = wins[win.hwnd] || (wins[win.hwnd] = makeWindow(win.hwnd));
        if (w.width !== win.width || w.height !== win.height) resize(w, win.width, win.height);
        if (reset) clear(w);
        w.box.style.left = win.left + 'px';
        w.box.style.top = win.top + 'px';
        w.box.style.zIndex = win.zidx;
        var imgs = win.imgs || [];
        for (j = 0; j < imgs.length; j++) addPart(w, imgs[j]);
      }
      for (var hwnd in wins) {
        if (wins.hasOwnProperty(hwnd) && !present[hwnd]) {
          clear(wins[hwnd]);
          stage.removeChild(wins[hwnd].box);
          delete wins[hwnd];
        }
      }
      var extent = QV.desktopExtent(doc.windows);
      view.setExtent(extent.width, extent.height);
    },

    loading: function() { return loading; }
  };
};
