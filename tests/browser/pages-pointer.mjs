// Pointer actions in a client page reach the desktop: a click and a right click arrive as
// button events at the right window coordinates, a drag as press, moves, release in that
// order; neither the browser's context menu nor a text selection gets in the way; with
// fit-to-window the pixel under the pointer is the one that is addressed.
//   node pages-pointer.mjs --bin <runtime folder> --page canvas|images
import assert from 'node:assert/strict';

import {expectPicture, openClient, stageOrigin} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';

const {opt} = args();
const pageKind = opt('page', 'canvas');

const buttons = (events, name) => events.filter((e) => e.startsWith(`button ${name} `));

runScenario(async ({desktop, server, windows, context}) => {
  const xid = await windows.open('pad', 120, 100, 400, 300, 'd0d8e0');
  await windows.send('text pad 10 20 click here');
  const origin = await desktop.origin(xid);
  const page = await openClient(context, `${server.url}?canvas=${pageKind === 'canvas'}&png=true`);
  await expectPicture(page, desktop, {what: 'picture before clicking'});
  await page.evaluate(() => {
    window.__contextMenuShown = 0;
    window.addEventListener('contextmenu', (e) => {
      if (!e.defaultPrevented) window.__contextMenuShown++;
    });
  });
  const at = async (x, y) => {
    const s = await stageOrigin(page);
    return {x: s.x + origin.x + x, y: s.y + origin.y + y};
  };

  step('left click');
  windows.clearEvents();
  let p = await at(50, 40);
  await page.mouse.click(p.x, p.y);
  await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'left click');
  assert.deepEqual(
      buttons(windows.events, 'pad'), ['button pad press 1 50 40', 'button pad release 1 50 40']);

  step('right click');
  windows.clearEvents();
  p = await at(210, 150);
  await page.mouse.click(p.x, p.y, {button: 'right'});
  await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'right click');
  assert.deepEqual(
      buttons(windows.events, 'pad'),
      ['button pad press 3 210 150', 'button pad release 3 210 150']);
  assert.equal(
      await page.evaluate(() => window.__contextMenuShown), 0, 'the browser context menu opened');

  step('drag');
  windows.clearEvents();
  p = await at(60, 200);
  const q = await at(300, 120);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(q.x, q.y, {steps: 12});
  await page.mouse.up();
  await windows.waitEvents((ev) => ev.some((e) => e.startsWith('button pad release')), 'drag');
  const ev = windows.events.filter((e) => e.startsWith('button pad') || e.startsWith('motion pad'));
  const press = ev.indexOf('button pad press 1 60 200');
  const release = ev.indexOf('button pad release 1 300 120');
  assert.ok(press >= 0 && release > press, `press before release:\n${ev.join('\n')}`);
  const between = ev.slice(press + 1, release);
  assert.ok(
      between.length > 0 && between.every((e) => e.startsWith('motion pad')),
      `only moves in between:\n${ev.join('\n')}`);
  assert.equal(between[between.length - 1], 'motion pad 300 120');
  assert.equal(
      await page.evaluate(() => String(window.getSelection())), '', 'the drag selected text');

  step('fit to window');
  await page.setViewportSize({width: 640, height: 420});
  await page.click('#qv-fit');
  const s = await stageOrigin(page);
  const extent = await page.evaluate(() => {
    const st = document.getElementById('qv-stage');
    return {w: st.offsetWidth, h: st.offsetHeight};
  });
  assert.ok(
      s.width <= 640 && s.y + s.height <= 420 + 0.5, `the desktop fits: ${JSON.stringify(s)}`);
  // integer page points, and the desktop pixel that the scaled picture shows under each
  for (const [px, py] of [
           [
             Math.round(s.x + (origin.x + 100) * s.width / extent.w),
             Math.round(s.y + (origin.y + 77) * s.height / extent.h)
           ],
           [
             Math.round(s.x + (origin.x + 333) * s.width / extent.w),
             Math.round(s.y + (origin.y + 251) * s.height / extent.h)
           ]]) {
    const dx = Math.floor((px - s.x) * extent.w / s.width) - origin.x;
    const dy = Math.floor((py - s.y) * extent.h / s.height) - origin.y;
    windows.clearEvents();
    await page.mouse.click(px, py);
    await windows.waitEvents((e) => buttons(e, 'pad').length >= 2, 'click in fit mode');
    assert.deepEqual(
        buttons(windows.events, 'pad'),
        [`button pad press 1 ${dx} ${dy}`, `button pad release 1 ${dx} ${dy}`]);
  }
});
