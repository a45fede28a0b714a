// The page around the shared desktop: a thin bar with the connection indicator and the
// fit-to-window toggle, a message box for problems the user must know about, and the stage
// that holds the windows at their desktop pixel positions. Plain ES5 so that the page without
// canvas still runs in old browsers.
var QV = window.QV || {};
window.QV = QV;

QV.createView = function() {
  'use strict';
  var doc = document;
  var bar = doc.getElementById('qv-bar');
  var dot = doc.getElementById('qv-dot');
  var statusText = doc.getElementById('qv-status');
  var fitButton = doc.getElementById('qv-fit');
  var message = doc.getElementById('qv-message');
  var holder = doc.getElementById('qv-holder');
  var stage = doc.getElementById('qv-stage');
  var extentW = 0, extentH = 0, fit = false, scale = 1;

  function readFitChoice() {
    try {
      return window.localStorage.getItem('qv-fit') === '1';
    } catch (e) {
      return false;  // storage may be switched off; the toggle still works for this page
    }
  }

  function storeFitChoice() {
    try {
      window.localStorage.setItem('qv-fit', fit ? '1' : '0');
    } catch (e) {
    }
  }

  function setTransform(el, value) {
    el.style.transform = value;
    el.style.webkitTransform = value;
  }

  // Real size scrolls when the browser window is smaller; fit scales the whole desktop into
  // the space below the bar, up or down, keeping its aspect ratio.
  function layout() {
    var w = Math.max(extentW, 1), h = Math.max(extentH, 1);
    scale = 1;
    if (fit) {
      var availW = doc.documentElement.clientWidth;
      var availH = doc.documentElement.clientHeight - bar.offsetHeight;
      scale = Math.max(Math.min(availW / w, availH / h), 0.01);
    }
    stage.style.width = w + 'px';
    stage.style.height = h + 'px';
    setTransform(stage, scale === 1 ? 'none' : 'scale(' + scale + ')');
    holder.style.width = Math.ceil(w * scale) + 'px';
    holder.style.height = Math.ceil(h * scale) + 'px';
    fitButton.className = fit ? 'qv-on' : '';
    fitButton.setAttribute('aria-pressed', fit ? 'true' : 'false');
    fitButton.title = fit ? 'Show the desktop at its real size' : 'Scale the desktop to the window';
  }

  fit = readFitChoice();
  fitButton.onclick = function() {
    fit = !fit;
    storeFitChoice();
    layout();
  };
  window.addEventListener('resize', function() {
    if (fit) layout();
  });
  layout();

  var texts = {
    connecting: 'connecting',
    connected: 'connected',
    reconnecting: 'reconnecting',
    unreachable: 'server unreachable',
    denied: 'access denied'
  };

  return {
    stage: stage,

    // The desktop's extent: the root window is not mirrored, so it is what the windows cover
    // (from the desktop origin, which the stage places at its own top-left corner).
    setExtent: function(w, h) {
      if (w === extentW && h === extentH) return;
      extentW = w;
      extentH = h;
      layout();
    },

    // state: one of the keys of texts; it also names the indicator's colour class.
    setState: function(state) {
      dot.className = 'qv-' + state;
      statusText.innerHTML = '';
      statusText.appendChild(doc.createTextNode(texts[state]));
      bar.setAttribute('data-state', state);
    },

    // A message the user should read (null hides it).
    showMessage: function(text) {
      message.innerHTML = '';
      if (text === null) {
        message.style.display = 'none';
        return;
      }
      message.appendChild(doc.createTextNode(text));
      message.style.display = 'block';
    },

    // Desktop pixel under a client (viewport) point: the inverse of the stage's scale, taken
    // from its laid-out box, so that the pixel shown under the pointer is the one addressed.
    toDesktop: function(clientX, clientY) {
      var r = stage.getBoundingClientRect();
      var w = Math.max(extentW, 1), h = Math.max(extentH, 1);
      var x = Math.floor((clientX - r.left) * w / (r.width || w));
      var y = Math.floor((clientY - r.top) * h / (r.height || h));
      return {x: Math.min(Math.max(x, 0), w - 1), y: Math.min(Math.max(y, 0), h - 1)};
    },

    fitButton: fitButton,
    isFit: function() { return fit; },
    scale: function() { return scale; }
  };
};
