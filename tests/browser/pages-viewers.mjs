// Several client pages on one desktop, each a viewer of its own: two pages, after every one
// of a series of changes in different windows (a recolour, typing, a move, a raise, a new
// window, a closed window), each show exactly what the X server shows. A third page opened
// while the others poll and the desktop changes shows the whole picture within 3 s, and the
// three stay exact; closing one leaves the other two exact.
// --case tabs: four pages in one browser (tabs of one user share its connections and its
// cache); one at a time is busy while the desktop changes twice, so that it asks again only
// once the others wait: every page is exact within a few seconds, far less than a
// long-poll waits.
//   node pages-viewers.mjs --bin <runtime folder> [--case series|tabs]
import assert from 'node:assert/strict';
import {setTimeout as sleep} from 'node:timers/promises';

import {expectPicture, openClient} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';

const count = 2;

async function scene(desktop, windows) {
  step('scene: coloured windows, a gradient, text and an xterm');
  await windows.open('plain', 40, 60, 320, 220, '3070c0');
  await windows.send('fill plain 20 20 120 80 f0c020');
  await windows.open('grad', 400, 80, 300, 240, 'ffffff');
  await windows.send('gradient grad');
  await windows.open('back', 300, 280, 320, 200, '40a060');
  await desktop.xterm('qv-xterm', '64x10+560+460', ['Quorvel Server shares this desktop.']);
}

function pageChecker(pages, desktop) {
  return (what, limitMs) => Promise.all(pages.map(
      (p, i) =>
          expectPicture(p, desktop, {limitMs, what: `${what}, page ${i + 1} of ${pages.length}`})
              .catch(async (e) => {
                const stats = await p.evaluate(() => window.QV.client.link.stats);
                throw new Error(`${e.message}; the page's link: ${JSON.stringify(stats)}`);
              })));
}

const cases = {};

cases.tabs = async ({desktop, server, windows, context}) => {
  await scene(desktop, windows);
  const pages = [];
  for (let i = 0; i < 4; i++) pages.push(await openClient(context, `${server.url}?png=true&stream=false`));
  const everyPage = pageChecker(pages, desktop);
  await everyPage('first picture');
  const colours = ['c03030', '30c030', '3030c0', 'c0c030', '30c0c0', 'c030c0', '803000', '008030'];
  for (let i = 0; i < pages.length; i++) {
    step(`round ${i + 1}: page ${i + 1} is busy while the desktop changes twice`);
    // Its next long-poll leaves only once the others wait again, and must not wait behind
    // theirs: the second change is its news alone.
    const busy = pages[i].evaluate(() => {
      const end = Date.now() + 3000;
      while (Date.now() < end) {
      }
      return end;
    });
    await sleep(200);
    await windows.send(`fill plain 0 0 200 100 ${colours[2 * i]}`);
    await sleep(500);
    await windows.send(`fill back 10 10 100 60 ${colours[2 * i + 1]}`);
    const changed = Date.now();
    assert.ok(await busy > changed + 300, 'the page was busy no more when the desktop changed');
    await everyPage(`round ${i + 1}`, 5000);
  }
};

cases.series = async ({desktop, server, windows, context}) => {
  await scene(desktop, windows);
  const pages = [];
  for (let i = 0; i < count; i++) pages.push(await openClient(context, `${server.url}?png=true&stream=false`));
  const viewers = await Promise.all(pages.map((p) => p.evaluate(() => window.QV.client.link.viewer)));
  assert.equal(new Set(viewers).size, count, 'every page names itself');
  assert.match(viewers[0], /^[A-Za-z0-9_-]{22}$/);

  const everyPage = pageChecker(pages, desktop);
  await everyPage('first picture');

  const changes = [
    ['recolour', 'fill plain 0 0 200 100 c03030'],
    ['typing', 'text back 10 40 typed by the test'],
    ['a move', 'move grad 450 120'],
    ['a raise', 'raise back'],
    ['a new window', 'open late 700 40 200 150 8040c0'],
    ['a closed window', 'close late'],
  ];
  for (const [what, command] of changes) {
    step(what);
    await windows.send(command);
    await everyPage(`after ${what}`);
  }

  step('a third page opened while the others poll and the desktop changes');
  await windows.send('fill plain 10 10 60 60 30c0c0');
  const late = await openClient(context, `${server.url}?png=true&stream=false`);
  await windows.send('fill grad 30 30 60 60 102030');
  pages.push(late);
  await expectPicture(late, desktop, {limitMs: 3000, what: 'the late page'});
  await everyPage('with the late page');

  step('one page closed');
  await pages.shift().close();
  await windows.send('fill back 10 10 100 100 e06010');
  await windows.send('move plain 60 80');
  await everyPage('after a page closed');
};

runScenario(cases[args().opt('case', 'series')]);
