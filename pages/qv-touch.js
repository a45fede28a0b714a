// Touch and pen on the stage, as pointer events. A pen acts as the mouse does. A finger: a
// tap is a click, a drag is a drag with the left button held, a press held still for half a
// second is a right click; two fingers pan the page and, where the page cannot move further
// (always with "Fit to window" on), turn the wheel. A bar button brings up the on-screen
// keyboard: it gives the keyboard field the focus, whose text reaches the desktop as typed
// keys.
var QV = window.QV || {};
window.QV = QV;

QV.startTouch = function(view, input, keys) {
  'use strict';
  var doc = document;
  var stage = view.stage;
  var LONG_PRESS_MS = 500;
  var SLOP = 8;          // page pixels a finger may wander and still tap or long-press
  var UNITS_PER_PX = 3;  // wheel units a page pixel of two-finger travel makes (120 a click)
  var UNITS_PER_CLICK = 120;
  var wheelQueue =
      QV.createSendQueue(function(item) { return item.path; }, function() { return true; });
  var fingers = {};  // pointerId -> {x, y} client position
  var count = 0;
  // idle, pending (one finger down, still), drag, held (long press done), two, ended
  var state = 'idle';
  var start = null, last = null, timer = null, mid = null;
  var wheel = {x: 0, y: 0};
  var stats = {taps: 0, drags: 0, longPresses: 0, wheelClicks: 0, pans: 0};

  stage.style.touchAction = 'none';  // the page moves only as this code moves it

  function desktopAt(c) { return view.toDesktop(c.x, c.y); }

  function clearTimer() {
    if (timer !== null) window.clearTimeout(timer);
    timer = null;
  }

  function midpoint() {
    var x = 0, y = 0, n = 0;
    for (var id in fingers) {
      if (Object.prototype.hasOwnProperty.call(fingers, id)) {
        x += fingers[id].x;
        y += fingers[id].y;
        n++;
      }
    }
    return {x: x / n, y: y / n};
  }

  function click(btn, c) {
    var p = desktopAt(c);
    input.push('move', 0, p);
    input.push('down', btn, p);
    input.push('up', btn, p);
  }

  function turnWheel(dx, dy, c) {
    wheel.x += dx * UNITS_PER_PX;
    wheel.y += dy * UNITS_PER_PX;
    var whole = function(u) { return (u < 0 ? Math.ceil : Math.floor)(u / UNITS_PER_CLICK); };
    var cx = whole(wheel.x), cy = whole(wheel.y);
    if (!cx && !cy) return;
    wheel.x -= cx * UNITS_PER_CLICK;
    wheel.y -= cy * UNITS_PER_CLICK;
    stats.wheelClicks += Math.abs(cx) + Math.abs(cy);
    var p = desktopAt(c);
    wheelQueue.push({
      path: 'wheel?x=' + p.x + '&y=' + p.y + '&dx=' + cx * UNITS_PER_CLICK +
          '&dy=' + cy * UNITS_PER_CLICK
    });
  }

  // Two fingers moved by (dx, dy) page pixels: the page follows them as far as it can, and
  // the rest scrolls the desktop (fingers moving up scroll down, as on a touch screen).
  function twoFingers(dx, dy, c) {
    var x0 = window.pageXOffset, y0 = window.pageYOffset;
    if (!view.isFit()) window.scrollBy(-dx, -dy);
    var px = window.pageXOffset - x0, py = window.pageYOffset - y0;
    if (px || py) stats.pans++;
    turnWheel(-dx - px, -dy - py, c);
  }

  function endDrag() {
    if (state === 'drag') input.push('up', 0, desktopAt(last));
  }

  function onDown(e) {
    if (e.pointerType === 'mouse') return;
    e.preventDefault();  // no mouse events made up from it, no focus change
    if (stage.setPointerCapture) stage.setPointerCapture(e.pointerId);
    var c = {x: e.clientX, y: e.clientY};
    if (e.pointerType === 'pen') {
      var p = desktopAt(c);
      input.push('move', 0, p);
      input.push('down', e.button === 2 || e.button === 5 ? 2 : 0, p);
      fingers[e.pointerId] = {pen: e.button === 2 || e.button === 5 ? 2 : 0};
      return;
    }
    fingers[e.pointerId] = c;
    count++;
    if (count === 1) {
      state = 'pending';
      start = last = c;
      timer = window.setTimeout(function() {
        timer = null;
        if (state !== 'pending') return;
        state = 'held';
        stats.longPresses++;
        click(2, start);
      }, LONG_PRESS_MS);
    } else if (count === 2 && (state === 'pending' || state === 'drag')) {
      clearTimer();
      endDrag();
      state = 'two';
      mid = midpoint();
    } else {
      state = 'ended';  // three fingers: nothing until every finger is up
    }
  }

  function onMove(e) {
    var f = fingers[e.pointerId];
    if (!f) return;
    e.preventDefault();
    var c = {x: e.clientX, y: e.clientY};
    if (e.pointerType === 'pen') {
      input.push('move', 0, desktopAt(c));
      return;
    }
    fingers[e.pointerId] = c;
    if (state === 'pending' && (Math.abs(c.x - start.x) > SLOP || Math.abs(c.y - start.y) > SLOP)) {
      clearTimer();
      state = 'drag';
      stats.drags++;
      var p = desktopAt(start);
      input.push('move', 0, p);
      input.push('down', 0, p);
    }
    if (state === 'drag') {
      last = c;
      input.push('move', 0, desktopAt(c));
    } else if (state === 'two') {
      var m = midpoint();
      twoFingers(m.x - mid.x, m.y - mid.y, m);
      mid = midpoint();  // the page moved: the fingers' positions are read afresh next time
    }
  }

  function onUp(e) {
    var f = fingers[e.pointerId];
    if (!f) return;
    e.preventDefault();
    delete fingers[e.pointerId];
    if (e.pointerType === 'pen') {
      input.push('up', f.pen, desktopAt({x: e.clientX, y: e.clientY}));
      return;
    }
    count--;
    if (state === 'pending') {
      clearTimer();
      if (e.type === 'pointerup') {
        stats.taps++;
        click(0, start);
      }
    } else if (state === 'drag') {
      last = {x: e.clientX, y: e.clientY};
      endDrag();
    }
    state = count > 0 ? 'ended' : 'idle';
    if (state === 'idle') wheel = {x: 0, y: 0};
  }

  stage.addEventListener('pointerdown', onDown);
  stage.addEventListener('pointermove', onMove);
  stage.addEventListener('pointerup', onUp);
  stage.addEventListener('pointercancel', onUp);

  // The on-screen keyboard's button, shown where touch can be used.
  var button = doc.createElement('button');
  button.id = 'qv-osk';
  button.type = 'button';
  button.appendChild(doc.createTextNode('Keyboard'));
  button.title = 'Show the on-screen keyboard';
  button.style.display = navigator.maxTouchPoints > 0 ? '' : 'none';
  button.addEventListener('click', function() {
    if (!keys) return;
    keys.field.blur();  // focused again within this tap, which brings the keyboard up
    keys.field.focus();
  });
  var fit = doc.getElementById('qv-fit');
  if (fit) fit.parentNode.insertBefore(button, fit.nextSibling);
  stage.addEventListener('pointerdown', function(e) {
    if (e.pointerType !== 'mouse') button.style.display = '';
  });

  // pending: wheel requests not yet answered, for tests that wait for every click.
  return {stats: stats, button: button, pending: wheelQueue.pending};
};

// The page's inline script and the keys have run by the time this file runs.
if (QV.client && QV.client.input)
  QV.client.touch = QV.startTouch(QV.client.view, QV.client.input, QV.client.keys);
