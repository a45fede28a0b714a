// Requests to the server that leave one at a time, in the order pushed, so that presses and
// releases are never reordered. One that got no answer at all (the server may just be
// restarting) goes again 200 ms later, up to three tries, when mayRetry says it must arrive.
var QV = window.QV || {};
window.QV = QV;

// pathOf(item) is the request's URL, read when it leaves; mayRetry(item) tells whether a
// request without an answer is sent again. An item with a gate ({isOpen(), whenOpen(f)})
// leaves only once the gate is open.
QV.createSendQueue = function(pathOf, mayRetry) {
  'use strict';
  var queue = [];  // the caller's items, each with its tries so far
  var busy = false;
  var stats = {sent: 0, failed: 0};
  var TRIES = 3;

  function send() {
    if (busy || !queue.length) return;
    // A request behind a gate (a paste key waiting for its text) holds back those after it.
    if (queue[0].gate && !queue[0].gate.isOpen()) {
      queue[0].gate.whenOpen(send);
      return;
    }
    var item = queue.shift();
    var path = pathOf(item);
    // An open viewer stream carries input in order, without a request each.
    if (QV.sendOnStream && QV.sendOnStream(path)) {
      stats.sent++;
      send();
      return;
    }
    busy = true;
    var xhr = new XMLHttpRequest();
    xhr.open('GET', path, true);
    xhr.onreadystatechange = function() {
      if (xhr.readyState !== 4) return;
      busy = false;
      stats.sent++;
      if (xhr.status === 0 && mayRetry(item) && ++item.tries < TRIES) {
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

  return {
    stats: stats,
    // Queues item unless merge(last item still waiting) takes it in, then sends what it can.
    push: function(item, merge) {
      var tail = queue.length ? queue[queue.length - 1] : null;
      if (!(merge && tail && merge(tail))) {
        item.tries = 0;
        queue.push(item);
      }
      send();
    },
    pending: function() { return queue.length + (busy ? 1 : 0); }
  };
};
