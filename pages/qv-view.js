// The page around the shared desktop: a thin bar with the connection indicator and the
// fit-to-window toggle, a message box for problems the user must know about, and the stage
// that holds the windows at their desktop pixel positions. Plain ES5 so that the page without
// canvas still runs in old browsers.
var QV = window.QV || {};
window.QV = QV;

// The desktop's extent from a document's windows: the bottom-most window is the background,
// which spans the screen, so its rectangle is the screen; windows that hang off an edge do
// not widen it. Where the bottom-most window is no background (it does not lie under every
// window's corner) the extent is what the windows cover.
QV.desktopExtent = function(windows) {
  'use strict';
  var bottom = null, w = 0, h = 0, under = true, i, win;
  for (i = 0; i < windows.length; i++) {
    if (!bottom || windows[i].zidx < bottom.zidx) bottom = windows[i];
    w = Math.max(w, windows[i].left + windows[i].width);
    h = Math.max(h, windows[i].top + windows[i].height);
  }
  for (i = 0; bottom && i < windows.length; i++) {
    win = windows[i];
    if (win.left >= bottom.left + bottom.width || win.top >= bottom.top + bottom.height)
      under = false;
  }
  if (bottom && bottom.left === 0 && bottom.top === 0 && under)
    return {width: bottom.width, height: bottom.height};
  return {width: w, height: h};
};

// An address of the frame document as the page fetches it. The document names cached images
// from the server's root ("/img?id=..."); behind a reverse proxy that publishes the server
// under a path (https://desk.example.org/desk/) that root is the proxy's, so the address is
// taken relative to the page's own folder, which is the server's root either way.
QV.pageRelative = function(url) {
  'use strict';
  return url.charAt(0) === '/' && url.charAt(1) !== '/' ? url.substring(1) : url;
};

// createImageBitmap options for the exact pixels of a PNG: no colour management, nothing
// premultiplied.
QV.exactDecode = {premultiplyAlpha: 'none', colorSpaceConversion: 'none'};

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
    // At real size a desktop pixel covers whole device pixels, drawn without smoothing, so
    // that it stays sharp on a high-density screen; fitted, scaling is smooth.
    var dpr = window.devicePixelRatio || 1;
    scale = Math.max(1, Math.round(dpr)) / dpr;
    if (fit) {
      var availW = doc.documentElement.clientWidth;
      var availH = doc.documentElement.clientHeight - bar.offsetHeight;
      scale = Math.max(Math.min(availW / w, availH / h), 0.01);
    }
    stage.style.imageRendering = fit ? 'auto' : 'pixelated';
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
  // A zoom changes the device pixel ratio and fires this too.
  window.addEventListener('resize', layout);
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

    // The desktop's extent (from the desktop origin, which the stage places at its own
    // top-left corner).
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
