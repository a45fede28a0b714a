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
  // A move waiting to be sent takes the newer position; a press or release must arrive.
  var requests = QV.createSendQueue(
      function(item) {
        return 'mouse?x=' + item.x + '&y=' + item.y + '&btn=' + item.btn + '&action=' + item.action;
      },
      function(item) { return item.action !== 'move'; });
  var held = {};  // browser button number -> true while we have sent its press
  var heldCount = 0;
  var last = {x: 0, y: 0};

  function push(action, btn, p) {
    requests.push({action: action, btn: btn, x: p.x, y: p.y}, function(tail) {
      if (action !== 'move' || tail.action !== 'move') return false;
      tail.x = p.x;
      tail.y = p.y;
      return true;
    });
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

  return {
    stats: requests.stats,
    // A pointer action from elsewhere (touch, pen), in order with the mouse's: action
    // "move", "down" or "up", btn the browser's button number, p a desktop pixel.
    push: push
  };
};
