// The long-poll of frame documents. One request at a time: "json?reset" first and whenever
// the picture may have lost track, "json" after every answer (each with the page's name).
// Documents are handed to the renderer in arrival order; it prepares them (decoding,
// fetching cached images) and they are drawn together once per animation frame.
var QV = window.QV || {};
window.QV = QV;

// A name for a viewer (128 random bits, base64url), so that the server keeps what it has not
// been sent apart from what other viewers have not. The long-poll and the stream are each a
// viewer of their own: a /json still waiting when the page moves to the stream must not take
// the stream's changes.
QV.makeViewerToken = function() {
  var bytes = new Uint8Array(16);
  window.crypto.getRandomValues(bytes);
  var text = '';
  for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  return window.btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
};

// Every long-poll of the page names the page in its address ("page=..."). A browser lets
// only one request at a time wait for an address its cache might keep: two tabs asking
// for the same address would wait one behind the other, and a tab whose request waits
// behind another's idle long-poll would stop drawing.
QV.pageName = QV.pageName || 'page=' + QV.makeViewerToken();

QV.startLink = function(view, renderer) {
  'use strict';
  // The server closes a connection that has been silent for its idle limit (10 s unless its
  // Keep-Alive line says otherwise); a waiting request is silent, so a close after that long
  // is the idle limit and loses nothing.
  var IDLE_LIMIT_MS = 10000;
  // A long-poll that outlasts this is stuck somewhere on the way (the idle limit should
  // have closed it long before); it is given up and asked again.
  var STUCK_MS = 30000;
  var DENIED_RETRY_MS = 5000;
  var MAX_PAUSE_MS = 3000;

  var VIEWER = QV.makeViewerToken();

  var needReset = true;
  var paused = false;    // another transport delivers; nothing is asked or drawn
  var inFlight = false;
  var failures = 0;
  var known = {};      // hwnd -> true for every window seen since the last reset document
  var queue = [];      // {doc, reset, ready} in arrival order
  var listeners = [];  // told of every document as it arrives
  // The newest document, for a listener that starts later: the page's scripts after this
  // one may run after the first documents came (the browser handles answers while it
  // fetches a script), and what a document tells beside its windows, the pointer's shape,
  // holds until a newer one says otherwise.
  var latest = null;
  var flushPlanned = false;
  var stats =
      {documents: 0, resets: 0, failures: 0, pending: 0, state: 'connecting', lastStatus: 0,
       idleLimitMs: IDLE_LIMIT_MS};

  function now() { return new Date().getTime(); }

  function setState(state) {
    stats.state = state;
    view.setState(state);
    if (state === 'unreachable') {
      view.showMessage(
          'Cannot reach the Quorvel Server at ' + window.location.host +
          '. The page keeps trying and shows the desktop again as soon as the server answers.');
    } else if (state === 'denied') {
      view.showMessage(
          'The server refused access (401 Unauthorized). Reload the page to sign in again.');
    } else {
      view.showMessage(null);
    }
  }

  function lostTrack() { needReset = true; }

  function flush() {
    flushPlanned = false;
    var applied = false;
    while (queue.length && queue[0].ready) {
      var item = queue.shift();
      renderer.apply(item.doc, item.reset);
      stats.documents++;
      applied = true;
    }
    stats.pending = queue.length;
    if (applied && renderer.afterFrame) renderer.afterFrame();
  }

  function planFlush() {
    if (flushPlanned) return;
    flushPlanned = true;
    if (window.requestAnimationFrame) window.requestAnimationFrame(flush);
    // A hidden tab gets no animation frames; this keeps its queue from growing.
    window.setTimeout(function() {
      if (flushPlanned) flush();
    }, 250);
  }

  function accept(doc, reset) {
    var wins = doc.windows, i;
    if (reset) {
      known = {};
    }
    for (i = 0; i < wins.length; i++) {
      if (!reset && !known[wins[i].hwnd]) lostTrack();
      known[wins[i].hwnd] = true;
    }
    latest = doc;
    for (i = 0; i < listeners.length; i++) listeners[i](doc);
    var item = {doc: doc, reset: reset, ready: false};
    queue.push(item);
    stats.pending = queue.length;
    renderer.prepare(doc, reset, function(ok) {
      if (!ok) lostTrack();
      item.ready = true;
      planFlush();
    });
  }

  function parse(text) {
    try {
      var doc = JSON.parse(text);
      if (doc && doc.windows && typeof doc.windows.length === 'number') return doc;
    } catch (e) {
    }
    return null;
  }

  // The idle limit a Keep-Alive value announces ("timeout=10, max=99"), or none.
  function announcedIdleLimit(value) {
    var m = /(?:^|[,\s])timeout=(\d+)/.exec(value || '');
    return m ? parseInt(m[1], 10) * 1000 : null;
  }

  function pauseAfterFailure() {
    return Math.min(250 * Math.pow(2, Math.min(failures - 1, 4)), MAX_PAUSE_MS);
  }

  function poll() {
    if (paused) return;
    inFlight = true;
    var reset = needReset;
    var started = now();
    var done = false;
    var xhr = new XMLHttpRequest();
    xhr.open('GET', (reset ? 'json?reset&' : 'json?') + QV.pageName, true);
    xhr.setRequestHeader('X-Quorvel-Viewer', VIEWER);
    xhr.timeout = STUCK_MS;

    function finish(status, text) {
      if (done) return;
      done = true;
      inFlight = false;
      if (paused) return;
      var elapsed = now() - started;
      stats.lastStatus = status;
      if (status === 200) {
        var doc = parse(text);
        if (doc) {
          failures = 0;
          var limit = announcedIdleLimit(xhr.getResponseHeader('Keep-Alive'));
          if (limit !== null) IDLE_LIMIT_MS = stats.idleLimitMs = limit;
          if (reset) {
            needReset = false;
            stats.resets++;
          }
          setState('connected');
          accept(doc, reset);
          poll();
          return;
        }
        status = -1;  // an answer that is no frame document: treat as an error answer
      }
      stats.failures++;
      if (status === 0 && elapsed >= IDLE_LIMIT_MS) {
        // The idle limit, or a stuck request given up: nothing was answered, so nothing
        // was lost; ask again at once, without reset.
        window.setTimeout(poll, 20);
        return;
      }
      lostTrack();
      failures++;
      if (status === 401) {
        setState('denied');
        window.setTimeout(poll, DENIED_RETRY_MS);
        return;
      }
      if (status === 0) {
        // The first failure after a working connection may be a single lost answer; only
        // a second one in a row means the server is really out of reach.
        setState(failures >= 2 ? 'unreachable' : 'reconnecting');
      } else {
        setState('reconnecting');
      }
      window.setTimeout(poll, pauseAfterFailure());
    }

    xhr.onreadystatechange = function() {
      if (xhr.readyState === 4) finish(xhr.status, xhr.responseText);
    };
    xhr.ontimeout = function() { finish(0, ''); };
    xhr.send();
  }

  setState('connecting');
  poll();
  function listen(f) {
    listeners.push(f);
    if (latest) f(latest);
  }

  return {
    stats: stats,
    lostTrack: lostTrack,
    listen: listen,
    viewer: VIEWER,
    // While paused nothing is asked and nothing still on its way is drawn; resuming starts
    // with a reset.
    pause: function() {
      paused = true;
      queue.length = 0;
      stats.pending = 0;
    },
    resume: function() {
      if (!paused) return;
      paused = false;
      needReset = true;
      if (!inFlight) poll();
    },
    paused: function() { return paused; }
  };
};
