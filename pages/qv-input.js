// Pointer actions on the stage go to "mouse" as desktop pixels. Requests leave one at a time
// in the order of the actions, so presses and releases are never reordered; a move waiting
// to be sent is replaced by a newer one, so at most one move is in flight and the latest
// position wins. The browser's own context menu, text selection and image dragging are kept
// out of the way.
var QV = window.QV || {};
window.QV = QV;

QV.startInput = function(view) {
  'use strict';
  var stage = view.stage;
  var queue = [];  // {action, btn, x, y, tries}
  var busy = false;
  var held = {};  // browser button number -> true while we have sent its press
  var heldCount = 0;
  var last = {x: 0, y: 0};
  var stats = {sent: 0, failed: 0};
  var PRESS_TRIES = 3;

  function send() {
    if (busy || !queue.length) return;
    var item = queue.shift();
    busy = true;
    var xhr = new XMLHttpRequest();
    xhr.open(
        'GET', 'mouse?x=' + item.x + '&y=' + item.y + '&btn=' + item.btn + '&action=' + item.action,
        true);
    xhr.onreadystatechange = function() {
      if (xhr.readyState !== 4) return;
      busy = false;
      stats.sent++;
      if (xhr.status === 0 && item.action !== 'move' && ++item.tries < PRESS_TRIES) {
        // A press or release must arrive: the server may just be restarting.
        stats.failed++;
        queue.unshift(item);
        window.setTimeout(send, 200);
        return;
      }
      if (xhr.status !== 200) stats.failed++;
      send();
    };
    xhr.send();
  }

  function push(action, btn, p) {
    var tail = queue.length ? queue[queue.length - 1] : null;
    if (action === 'move' && tail && tail.action === 'move') {
      tail.x = p.x;
      tail.y = p.y;
    } else {
      queue.push({action: action, btn: btn, x: p.x, y: p.y, tries: 0});
    }
    send();
  }

  function point(e) {
    last = view.toDesktop(e.clientX, e.clientY);
    return last;
  }

  function onStage(e) {
    var n = e.target;
    while (n && n !== stage) n = n.parentNode;
    return n === stage;
  }

  function stop(e) {
    if (e.preventDefault) e.preventDefault();
    return false;
  }

  document.addEventListener('mousedown', function(e) {
    if (!onStage(e) || e.button > 2) return;
    stop(e);  // no text selection, no focus change, no middle-button scrolling
    var p = point(e);
    if (held[e.button]) return;
    held[e.button] = true;
    heldCount++;
    push('down', e.button, p);
  });

  document.addEventListener('mousemove', function(e) {
    if (!heldCount && !onStage(e)) return;
    push('move', 0, point(e));
  });

  document.addEventListener('mouseup', function(e) {
    if (!held[e.button]) return;
    stop(e);
    held[e.button] = false;
    heldCount--;
    push('up', e.button, point(e));
  });

  // The browser sends no release when it loses the pointer mid-press (another window takes
  // the focus); release on the desktop too, so that no button stays down there.
  window.addEventListener('blur', function() {
    for (var b = 0; b <= 2; b++) {
      if (held[b]) {
        held[b] = false;
        heldCount--;
        push('up', b, last);
      }
    }
  });

  stage.addEventListener('contextmenu', stop);
  stage.addEventListener('selectstart', stop);
  stage.addEventListener('dragstart', stop);
  stage.addEventListener('auxclick', stop);

  return {stats: stats};
};
