// Keys and the wheel over the desktop view. While the view has the focus (a hidden text
// field that takes it at the start and at every press on the stage), keys go to "keyboard"
// as the browser names them (KeyboardEvent.key and .code) and the browser's own use of them
// is prevented where it allows; text that arrives without key events (an input method,
// composition, a paste, an on-screen keyboard) is read from the field and sent character by
// character. Every key still held is released when the view loses the focus. The wheel goes
// to "wheel" at the pointer's desktop pixel in whole clicks of 120 units, the rest kept for
// the next turn. Requests leave one at a time, in order.
var QV = window.QV || {};
window.QV = QV;

QV.startKeys = function(view) {
  'use strict';
  var doc = document;
  var stage = view.stage;
  // A key must arrive, and its release above all.
  var requests =
      QV.createSendQueue(function(item) { return item.path; }, function() { return true; });
  var held = {};  // key id -> {key, code} of the press sent
  var UNITS_PER_CLICK = 120;
  var UNITS_PER_LINE = 40;  // three lines, the usual notch of a line-mode wheel, make a click
  var UNITS_PER_PAGE = 400;
  var wheel = {x: 0, y: 0};
  // Keys that carry no character of their own yet: what they make arrives as text.
  var composing = {Dead: true, Process: true, Unidentified: true};

  var field = doc.createElement('textarea');
  field.id = 'qv-keys';
  field.setAttribute('aria-label', 'Keyboard input for the shared desktop');
  field.setAttribute('autocomplete', 'off');
  field.setAttribute('autocapitalize', 'off');
  field.setAttribute('autocorrect', 'off');
  field.setAttribute('spellcheck', 'false');
  field.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;' +
      'padding:0;margin:0;resize:none;overflow:hidden;pointer-events:none;';
  doc.body.appendChild(field);

  function push(path, gate) { requests.push({path: path, gate: gate}); }

  // gate (optional): the request waits until it is open.
  function key(k, code, action, gate) {
    push(
        'keyboard?key=' + encodeURIComponent(k) + '&code=' + encodeURIComponent(code) +
            '&action=' + action,
        gate);
  }

  function idOf(e) { return e.code || 'key:' + e.key; }

  function releaseAll() {
    for (var id in held) {
      if (Object.prototype.hasOwnProperty.call(held, id)) key(held[id].key, held[id].code, 'up');
    }
    held = {};
  }

  // One character or line break as a press and release of its own.
  function typeChar(ch) {
    var k = ch === '\n' || ch === '\r' ? 'Enter' : ch === '\t' ? 'Tab' : ch;
    key(k, '', 'down');
    key(k, '', 'up');
  }

  function typeText(text) {
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      // A character beyond the BMP is a surrogate pair: one character, one key.
      if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        typeChar(text.substr(i, 2));
        i++;
      } else if (!(text[i] === '\n' && i > 0 && text[i - 1] === '\r')) {
        typeChar(text[i]);
      }
    }
  }

  function flushText() {
    var text = field.value;
    field.value = '';
    if (text) typeText(text);
  }

  function focusView() {
    if (doc.activeElement !== field) field.focus();
  }

  field.addEventListener('keydown', function(e) {
    if (e.isComposing || e.keyCode === 229 || composing[e.key] || !e.key) return;
    // A paste (or, where the page cannot write the clipboard itself, a copy) is left to the
    // browser, whose event carries the text; the paste's press waits for its text.
    var clip = QV.client && QV.client.clipboard;
    var paste = clip && clip.takesPaste(e);
    if (!paste && !(clip && clip.takesCopy(e))) e.preventDefault();
    var id = idOf(e);
    if (held[id]) return;  // auto-repeat: the desktop repeats a held key by itself
    held[id] = {key: e.key, code: e.code || ''};
    key(e.key, e.code || '', 'down', paste ? clip.pasteGate() : null);
  });

  field.addEventListener('keyup', function(e) {
    var id = idOf(e);
    if (!held[id]) return;
    e.preventDefault();
    // The press's own key and code: with Shift let go first, "A" comes back up as "a".
    var press = held[id];
    delete held[id];
    key(press.key, press.code, 'up');
  });

  field.addEventListener('input', function(e) {
    if (!e.isComposing) flushText();
  });
  field.addEventListener('compositionend', flushText);
  field.addEventListener('blur', releaseAll);
  window.addEventListener('blur', releaseAll);
  doc.addEventListener('visibilitychange', function() {
    if (doc.hidden) releaseAll();
  });

  // A press on the desktop gives the view the focus (the pointer code keeps the browser's own
  // focus handling out of the way).
  doc.addEventListener('mousedown', function(e) {
    var n = e.target;
    while (n && n !== stage) n = n.parentNode;
    if (n === stage) focusView();
  }, true);

  // The fit toggle hands the keyboard back at once: kept on the button, Space and Enter
  // would toggle it again and no key would reach the desktop.
  view.fitButton.addEventListener('click', focusView);

  function whole(units) { return (units < 0 ? Math.ceil : Math.floor)(units / UNITS_PER_CLICK); }

  stage.addEventListener('wheel', function(e) {
    e.preventDefault();  // no page scrolling or zooming meanwhile
    var unit = e.deltaMode === 1 ? UNITS_PER_LINE : e.deltaMode === 2 ? UNITS_PER_PAGE : 1;
    var dx = e.deltaX * unit, dy = e.deltaY * unit;
    // A turn the other way starts afresh.
    if (dx * wheel.x < 0) wheel.x = 0;
    if (dy * wheel.y < 0) wheel.y = 0;
    wheel.x += dx;
    wheel.y += dy;
    var cx = whole(wheel.x), cy = whole(wheel.y);
    if (!cx && !cy) return;
    wheel.x -= cx * UNITS_PER_CLICK;
    wheel.y -= cy * UNITS_PER_CLICK;
    var p = view.toDesktop(e.clientX, e.clientY);
    push(
        'wheel?x=' + p.x + '&y=' + p.y + '&dx=' + cx * UNITS_PER_CLICK +
        '&dy=' + cy * UNITS_PER_CLICK);
  }, {passive: false});

  focusView();

  return {
    stats: requests.stats,
    field: field,
    pending: requests.pending,
    held: function() { return Object.keys(held); }
  };
};

// The page's inline script has made the view by the time this file runs.
if (QV.client && QV.client.view) QV.client.keys = QV.startKeys(QV.client.view);
