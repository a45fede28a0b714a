// The desktop's pointer shape on the stage. Frame documents name the serial of the shape the
// desktop shows ("cursor"); when the page has no shape of that serial yet, it asks "cursor"
// for it and makes a CSS cursor of the picture and its hot spot. A hidden pointer is hidden
// on the stage too; without a shape the browser's own arrow stays.
var QV = window.QV || {};
window.QV = QV;

QV.startCursor = function(view, link) {
  'use strict';
  var stage = view.stage;
  var have = null;    // the serial shown (or being asked for)
  var wanted = null;  // the latest serial a document named
  var asking = false;
  var known = {};  // serial -> CSS cursor of every shape fetched: pointers come back often
  var stats = {fetches: 0, serial: 0, css: ''};

  function showCss(serial, css) {
    stage.style.cursor = css;
    stats.serial = serial;
    stats.css = css;
  }

  function show(shape) {
    if (!shape || !shape.serial) {
      showCss(0, '');
      return;
    }
    var css =
        shape.img ? 'url(' + shape.img + ') ' + shape.x + ' ' + shape.y + ', default' : 'none';
    known[shape.serial] = css;
    showCss(shape.serial, css);
  }

  function ask() {
    asking = true;
    have = wanted;
    stats.fetches++;
    var xhr = new XMLHttpRequest();
    xhr.open('GET', 'cursor', true);
    xhr.onreadystatechange = function() {
      if (xhr.readyState !== 4) return;
      asking = false;
      if (xhr.status === 200) {
        try {
          show(JSON.parse(xhr.responseText));
        } catch (e) {
          show(null);
        }
      }
      follow();  // it may have changed again while this one was on its way
    };
    xhr.send();
  }

  function follow() {
    if (asking || wanted === null || wanted === have) return;
    if (Object.prototype.hasOwnProperty.call(known, wanted)) {
      have = wanted;
      showCss(wanted, known[wanted]);
    } else {
      ask();
    }
  }

  link.listen(function(doc) {
    if (typeof doc.cursor !== 'number') return;
    wanted = doc.cursor;
    follow();
  });

  return {stats: stats};
};

// The page's inline script has started the link by the time this file runs.
if (QV.client && QV.client.link) QV.client.cursor = QV.startCursor(QV.client.view, QV.client.link);
