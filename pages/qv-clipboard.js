// The clipboard between the browser's machine and the shared desktop, with no panel:
// - a text copied on the desktop comes from "clipboard?after=N" (a long-poll) and is written
//   into this machine's clipboard with the Clipboard API while the page has the focus (or
//   when it next gets it); without the API (plain HTTP to another host) a copy in the page
//   (Ctrl+C, Ctrl+Insert) puts the latest desktop text into the copy event instead;
// - when the page gets the focus, this machine's clipboard text goes to the desktop if it
//   differs from the last text carried either way, and so does the text of every paste
//   event; the key press of a paste goes to the desktop only once its text is there.
// The last text carried either way is never carried back, so nothing bounces. Texts are at
// most 1 MiB of UTF-8 each way. Nothing shows while it works; a refusal shows one line in
// the bar.
var QV = window.QV || {};
window.QV = QV;

QV.startClipboard = function(view) {
  'use strict';
  var MAX_BYTES = 1048576;
  var RETRY_MS = 2000;
  var DENIED_RETRY_MS = 5000;
  // A paste key whose paste event never comes (the browser had nothing to paste) still
  // reaches the desktop after this long.
  var PASTE_EVENT_MS = 1000;
  var doc = document;
  var clip = navigator.clipboard;
  var api = !!(window.isSecureContext && clip && clip.readText && clip.writeText);
  var toDesktop = false, toBrowser = false;
  var seq = null;   // number of the newest desktop text known
  var last = null;  // the last text carried either way
  var latestDesktop = null;
  var pending = null;  // a desktop text still to be written into this clipboard
  var outbox = null;   // {text, done: [callbacks]} waiting to be posted
  var posting = false;
  var gates = [];  // paste key presses waiting for their paste event
  var stats = {received: 0, written: 0, sent: 0, refused: 0, mode: 'unknown'};

  var bar = doc.getElementById('qv-bar');
  var note = doc.createElement('span');
  note.id = 'qv-clip';
  note.style.display = 'none';
  if (bar) bar.appendChild(note);
  var noteKind = null;

  // kind: 'permission' or 'size'; a later success clears a note of its kind.
  function showNote(kind, text) {
    noteKind = kind;
    note.innerHTML = '';
    note.appendChild(doc.createTextNode(text));
    note.style.display = 'inline';
  }

  function clearNote(kind) {
    if (noteKind !== kind) return;
    noteKind = null;
    note.style.display = 'none';
  }

  function utf8Length(text) {
    if (window.TextEncoder) return new TextEncoder().encode(text).length;
    var n = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c < 0x80) {
        n += 1;
      } else if (c < 0x800) {
        n += 2;
      } else if (
          c >= 0xd800 && c <= 0xdbff && i + 1 < text.length &&
          (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        n += 4;
        i++;
      } else {
        n += 3;
      }
    }
    return n;
  }

  function tooLong(bytes) { return 'over 1 MiB' + (bytes > 0 ? ' (' + bytes + ' bytes)' : ''); }

  function refused(error) {
    // A refusal while the page has the focus is the browser's permission, not the focus.
    if (!error || error.name !== 'NotAllowedError' || !doc.hasFocus()) return;
    stats.refused++;
    showNote(
        'permission',
        'Clipboard blocked: allow it for this site in the browser\u2019s site settings');
  }

  // Desktop -> this machine.

  function writePending() {
    if (pending === null || !api || !doc.hasFocus()) return;
    var text = pending;
    clip.writeText(text).then(function() {
      if (pending === text) pending = null;
      last = text;
      stats.written++;
      clearNote('permission');
    }, refused);
  }

  function desktopText(text) {
    stats.received++;
    latestDesktop = text;
    clearNote('size');
    if (text === last) return;
    pending = text;
    writePending();
  }

  function poll() {
    var xhr = new XMLHttpRequest();
    // With the page's name (qv-link.js): the long-polls of two tabs must not share an address.
    xhr.open('GET', (seq === null ? 'clipboard?' : 'clipboard?after=' + seq + '&') + QV.pageName,
             true);
    xhr.onreadystatechange = function() {
      if (xhr.readyState !== 4) return;
      if (xhr.status === 404) {
        // Not shared (at all, or not this way): nothing more to ask.
        if (seq === null) start('None');
        return;
      }
      if (xhr.status !== 200) {
        window.setTimeout(poll, xhr.status === 401 ? DENIED_RETRY_MS : RETRY_MS);
        return;
      }
      var first = seq === null;
      var n = parseInt(xhr.getResponseHeader('X-Clipboard-Seq'), 10);
      if (!isNaN(n)) seq = n;
      var state = xhr.getResponseHeader('X-Clipboard-State');
      if (first) {
        start(xhr.getResponseHeader('X-Clipboard-Mode'));
      } else if (state === 'text') {
        desktopText(xhr.responseText);
      } else if (state === 'too-long') {
        // Nothing older stands in for it.
        latestDesktop = null;
        pending = null;
        showNote(
            'size',
            'Desktop clipboard text not copied: ' +
                tooLong(parseInt(xhr.getResponseHeader('X-Clipboard-Size'), 10)));
      }
      if (toBrowser) poll();
    };
    xhr.send();
  }

  // This machine -> desktop.

  function flushOutbox() {
    if (posting || !outbox) return;
    var item = outbox;
    outbox = null;
    posting = true;
    var xhr = new XMLHttpRequest();
    xhr.open('POST', 'clipboard', true);
    xhr.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');
    xhr.onreadystatechange = function() {
      if (xhr.readyState !== 4) return;
      posting = false;
      if (xhr.status === 200) {
        stats.sent++;
        clearNote('size');
      } else {
        if (xhr.status === 404) toDesktop = false;
        if (xhr.status === 413) {
          showNote('size', 'Clipboard text not sent to the desktop: ' + tooLong(0));
        }
        // Not there: the next focus tries again.
        if (last === item.text) last = null;
      }
      for (var i = 0; i < item.done.length; i++) item.done[i]();
      flushOutbox();
    };
    xhr.send(item.text);
  }

  // done (optional) runs once the text is on the desktop, or has failed to get there.
  function send(text, done) {
    var size = utf8Length(text);
    if (size > MAX_BYTES) {
      showNote('size', 'Clipboard text not sent to the desktop: ' + tooLong(size));
      if (done) done();
      return;
    }
    last = text;
    pending = null;  // this machine's newer text wins over a desktop text not yet written
    if (!outbox) outbox = {text: text, done: []};
    outbox.text = text;
    if (done) outbox.done.push(done);
    flushOutbox();
  }

  function focused() {
    if (!toDesktop || !api) {
      writePending();
      return;
    }
    clip.readText().then(
        function(text) {
          clearNote('permission');
          // An empty clipboard has nothing to carry: it must not empty the desktop's.
          if (text && text !== last) {
            send(text);
          } else {
            writePending();
          }
        },
        function(error) {
          refused(error);
          writePending();
        });
  }

  function openGate(gate) {
    if (gate.open) return;
    gate.open = true;
    window.clearTimeout(gate.timer);
    var waiting = gate.waiting;
    gate.waiting = [];
    for (var i = 0; i < waiting.length; i++) waiting[i]();
  }

  function makeGate() {
    var gate = {open: false, waiting: [], timer: 0};
    gate.timer = window.setTimeout(function() {
      var i = gates.indexOf(gate);
      if (i >= 0) gates.splice(i, 1);
      openGate(gate);
    }, PASTE_EVENT_MS);
    gates.push(gate);
    return {
      isOpen: function() { return gate.open; },
      whenOpen: function(f) {
        if (gate.open) {
          f();
        } else {
          gate.waiting.push(f);
        }
      }
    };
  }

  doc.addEventListener('paste', function(e) {
    if (!toDesktop) return;
    // The text goes through the desktop's clipboard; typed into the page it would arrive
    // twice.
    e.preventDefault();
    var gate = gates.shift();
    var data = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    var release = function() {
      if (gate) openGate(gate);
    };
    if (typeof data === 'string' && data && data !== last) {
      send(data, release);
    } else {
      release();
    }
  }, true);

  // Without the API a copy in the page is the one way to hand over the desktop's text.
  doc.addEventListener('beforecopy', function(e) {
    if (!api && toBrowser && latestDesktop !== null) e.preventDefault();
  }, true);
  doc.addEventListener('copy', function(e) {
    if (api || !toBrowser || latestDesktop === null || !e.clipboardData) return;
    e.clipboardData.setData('text/plain', latestDesktop);
    e.preventDefault();
    last = latestDesktop;
  }, true);

  window.addEventListener('focus', function() {
    if (stats.mode !== 'unknown') focused();
  });

  function start(mode) {
    stats.mode = mode || 'None';
    toDesktop = mode === 'Both' || mode === 'ToDesktop';
    toBrowser = mode === 'Both' || mode === 'ToBrowser';
    if (doc.hasFocus()) focused();
  }

  function isPasteKey(e) {
    var k = e.key;
    return (e.ctrlKey || e.metaKey) && !e.altKey && (k === 'v' || k === 'V' || e.code === 'KeyV') ||
        e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey && k === 'Insert';
  }

  function isCopyKey(e) {
    var k = e.key;
    return (e.ctrlKey || e.metaKey) && !e.altKey && (k === 'c' || k === 'C' || e.code === 'KeyC') ||
        e.ctrlKey && !e.shiftKey && !e.altKey && k === 'Insert';
  }

  poll();

  return {
    stats: stats,
    // Whether the browser should raise its paste event for this key press (its default
    // action then stays): the text comes first, the key after it.
    takesPaste: function(e) { return toDesktop && isPasteKey(e); },
    // Whether the browser should raise its copy event for this key press.
    takesCopy: function(e) { return !api && toBrowser && latestDesktop !== null && isCopyKey(e); },
    // A gate for the press of a paste key: open once the paste's text is on the desktop.
    pasteGate: makeGate,
    hasApi: function() { return api; }
  };
};

// The page's inline script has made the view by the time this file runs.
if (QV.client && QV.client.view) QV.client.clipboard = QV.startClipboard(QV.client.view);
