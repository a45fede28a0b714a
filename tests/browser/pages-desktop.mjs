// The canvas page is the whole desktop: the background included, the bare desktop reachable,
// the pointer's shape, screen size changes, high-density screens, touch.
//   node pages-desktop.mjs --bin <runtime folder> --case <case>
// background  the page equals the whole X screenshot after moves, raises, new and closed
//             windows, and its stage is the screen
// root-menu   a right click on the bare desktop reaches the root: openbox's menu opens
// drag        a drag held far outside the windows goes on
// many        30 windows above the background still give whole pictures
// cursor      the shape shown when the page came is shown, even with the pointer's script
//             loaded late; the pointer's shape over an xterm is its own, and back on the
//             desktop the desktop's, without fetching a shape seen before again
// resize      a screen resized with xrandr is followed: picture, stage and pointer
// dpr         at device pixel ratio 2 with "Fit to window" off every desktop pixel is drawn
//             as whole, unsmoothed device pixels
// touch       tap, one-finger drag, long press and two fingers (touch emulation) arrive as
//             click, drag, right click and wheel; the bar's keyboard button types
import assert from 'node:assert/strict';
import {setTimeout as sleep} from 'node:timers/promises';

import {expectPicture, openClient, stageOrigin} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {waitFor} from './lib/keys.mjs';

const {opt} = args();
const which = opt('case', 'background');
const URL_QUERY = '?canvas=true&png=true';

const buttons = (events, name) => events.filter((e) => e.startsWith(`button ${name} `));

async function pageAt(page, x, y) {
  const s = await stageOrigin(page);
  return {x: s.x + x, y: s.y + y};
}

async function stageSize(page) {
  return page.evaluate(() => {
    const st = document.getElementById('qv-stage');
    return {w: st.offsetWidth, h: st.offsetHeight};
  });
}

const cases = {
  async background({desktop, server, windows, context}) {
    await windows.open('a', 60, 50, 300, 200, 'c04040');
    await windows.open('b', 500, 300, 260, 180, '40a040');
    const page = await openClient(context, server.url + URL_QUERY);
    await expectPicture(page, desktop, {whole: true, what: 'first picture'});
    assert.deepEqual(await stageSize(page), {w: desktop.width, h: desktop.height});
    const acts = [
      ['move a 400 250', 'a moved over b'], ['raise b', 'b raised'],
      ['open c 10 500 200 150 4040c0', 'c opened'], ['close a', 'a closed'],
      ['move b 900 700', 'b hanging off the screen']
    ];
    for (const [command, what] of acts) {
      step(what);
      await windows.send(command);
      await expectPicture(page, desktop, {whole: true, what});
    }
    assert.deepEqual(await stageSize(page), {w: desktop.width, h: desktop.height});
  },

  async 'root-menu'({desktop, server, context}) {
    const page = await openClient(context, server.url + URL_QUERY);
    await expectPicture(page, desktop, {whole: true});
    const before = (await desktop.topLevels()).length;
    const p = await pageAt(page, 700, 500);
    await page.mouse.click(p.x, p.y, {button: 'right'});
    const end = Date.now() + 10000;
    let after = [];
    while (Date.now() < end) {
      after = await desktop.topLevels();
      if (after.length > before) break;
      await sleep(100);
    }
    assert.ok(after.length > before, 'no menu opened on the desktop');
    const menu = after.find((r) => r.left <= 702 && r.left >= 690 && r.top <= 502 && r.top >= 490);
    assert.ok(menu, `the menu opens at the click: ${JSON.stringify(after)}`);
    // and the page shows it
    await expectPicture(page, desktop, {whole: true, what: 'the menu on the page'});
  },

  async drag({desktop, server, windows, context}) {
    const xid = await windows.open('pad', 100, 100, 300, 200, 'd0d8e0');
    const origin = await desktop.origin(xid);
    const page = await openClient(context, server.url + URL_QUERY);
    await expectPicture(page, desktop, {whole: true});
    windows.clearEvents();
    const p = await pageAt(page, origin.x + 40, origin.y + 40);
    const q = await pageAt(page, 900, 700);  // far outside every window
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(q.x, q.y, {steps: 20});
    await page.mouse.up();
    const rx = 900 - origin.x, ry = 700 - origin.y;
    await windows.waitEvents(
        (ev) => ev.includes(`button pad release 1 ${rx} ${ry}`), 'release far outside');
    const motions = windows.events.filter((e) => e.startsWith('motion pad'));
    assert.equal(motions[motions.length - 1], `motion pad ${rx} ${ry}`);
  },

  async many({desktop, server, windows, context}) {
    for (let i = 0; i < 30; i++) {
      const colour = ((i * 0x2f1b37) & 0xffffff | 0x202020).toString(16).padStart(6, '0');
      // Staggered, so that the background's visible region has hundreds of rectangles.
      await windows.open(
          `w${i}`, 20 + (i % 6) * 165, 20 + Math.floor(i / 6) * 145 + (i % 6) * 7, 120, 100,
          colour);
    }
    const page = await openClient(context, server.url + URL_QUERY);
    await expectPicture(page, desktop, {whole: true, what: '30 windows', limitMs: 30000});
    await windows.send('move w0 500 400');
    await expectPicture(page, desktop, {whole: true, what: 'after a move'});
  },

  async cursor({desktop, server, context}) {
    await desktop.xterm('text', '40x10+100+100', ['some text']);
    // The pointer script comes late, after the first documents: the page still shows the
    // shape they named, though nothing tells of a new one until the pointer moves.
    await context.route('**/qv-cursor.js', async (route) => {
      await sleep(1500);
      await route.continue();
    });
    const page = await openClient(context, server.url + URL_QUERY);
    await page.waitForFunction(() => window.QV.client.cursor, null, {timeout: 10000});
    await context.unroute('**/qv-cursor.js');
    await expectPicture(page, desktop, {whole: true});
    const shape = () => page.evaluate(() => window.QV.client.cursor.stats);
    const waitShape = async (differentFrom, what) => {
      const end = Date.now() + 10000;
      let s;
      while (Date.now() < end) {
        s = await shape();
        if (s.css.startsWith('url(') && s.css !== differentFrom) return s;
        await sleep(50);
      }
      throw new Error(`${what}: ${JSON.stringify(s)}`);
    };
    await waitShape('', 'the shape shown when the page came');
    const bare = await pageAt(page, 800, 600);
    await page.mouse.move(bare.x, bare.y);
    const onDesktop = await waitShape('', 'the desktop pointer');
    const overText = await pageAt(page, 180, 150);
    await page.mouse.move(overText.x, overText.y);
    const onXterm = await waitShape(onDesktop.css, 'the xterm pointer');
    // A text cursor: an I-beam, taller than wide and the same when mirrored left to right
    // (the desktop's arrow is not).
    const form = (css) => page.evaluate(async (css) => {
      const src = css.slice(4, css.indexOf(')'));
      const img = await createImageBitmap(await (await fetch(src)).blob());
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, img.width, img.height).data;
      const on = (x, y) => d[(y * img.width + x) * 4 + 3] > 0;
      let l = img.width, r = -1, t = img.height, b = -1;
      for (let y = 0; y < img.height; y++)
        for (let x = 0; x < img.width; x++)
          if (on(x, y)) {
            l = Math.min(l, x), r = Math.max(r, x), t = Math.min(t, y), b = Math.max(b, y);
          }
      let mirrored = true;
      for (let y = t; y <= b; y++)
        for (let x = l; x <= r; x++)
          if (on(x, y) !== on(l + r - x, y)) mirrored = false;
      return {w: r - l + 1, h: b - t + 1, mirrored};
    }, css);
    const beam = await form(onXterm.css);
    assert.ok(beam.h > beam.w && beam.mirrored, `an I-beam: ${JSON.stringify(beam)}`);
    const arrow = await form(onDesktop.css);
    assert.ok(!arrow.mirrored, `the desktop's arrow: ${JSON.stringify(arrow)}`);
    await page.mouse.move(bare.x, bare.y);
    await waitShape(onXterm.css, 'back on the desktop');
    assert.equal((await shape()).css, onDesktop.css);
    await page.mouse.move(overText.x, overText.y);
    await waitShape(onDesktop.css, 'back over the xterm');
    const last = await shape();
    assert.equal(last.css, onXterm.css);
    assert.equal(last.fetches, onXterm.fetches, 'a shape seen before was fetched again');
  },

  async resize({desktop, server, windows, context}) {
    const xid = await windows.open('pad', 100, 80, 300, 200, 'd0d8e0');
    const page = await openClient(context, server.url + URL_QUERY);
    await expectPicture(page, desktop, {whole: true});
    const {stdout} = await desktop.x('xrandr', []);
    const output = stdout.match(/^(\S+) connected/m)[1];
    await desktop.x(
        'xrandr',
        ['--newmode', 'qv800', '38.25', '800', '832', '912', '1024', '600', '603', '607', '624']);
    await desktop.x('xrandr', ['--addmode', output, 'qv800']);
    await desktop.x('xrandr', ['--output', output, '--mode', 'qv800']);
    desktop.width = 800;
    desktop.height = 600;
    await expectPicture(page, desktop, {whole: true, what: 'the resized screen'});
    assert.deepEqual(await stageSize(page), {w: 800, h: 600});
    const origin = await desktop.origin(xid);
    windows.clearEvents();
    const p = await pageAt(page, origin.x + 250, origin.y + 150);
    await page.mouse.click(p.x, p.y);
    await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'click after the resize');
    assert.deepEqual(
        buttons(windows.events, 'pad'),
        ['button pad press 1 250 150', 'button pad release 1 250 150']);
  },

  async dpr({desktop, server, context}) {
    await desktop.xterm('sharp', '60x12+50+40', ['Sharp text on a 2x screen', '|||///\\\\\\']);
    const page = await openClient(context, server.url + URL_QUERY);
    assert.equal(await page.evaluate(() => window.devicePixelRatio), 2);
    assert.equal(await page.evaluate(() => window.QV.client.view.isFit()), false);
    await expectPicture(page, desktop, {whole: true, dpr: 2, what: 'device pixels'});
  },

  async touch({desktop, server, windows, context}) {
    const xid = await windows.open('pad', 120, 100, 400, 300, 'd0d8e0');
    const origin = await desktop.origin(xid);
    const page = await openClient(context, server.url + URL_QUERY);
    await expectPicture(page, desktop, {whole: true});
    const at = (x, y) => pageAt(page, origin.x + x, origin.y + y);
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send(
        'Input.dispatchTouchEvent',
        {type, touchPoints: points.map((p, id) => ({x: p.x, y: p.y, id}))});

    step('tap');
    windows.clearEvents();
    let p = await at(50, 40);
    await page.touchscreen.tap(p.x, p.y);
    await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'tap');
    assert.deepEqual(
        buttons(windows.events, 'pad'), ['button pad press 1 50 40', 'button pad release 1 50 40']);

    step('one-finger drag');
    windows.clearEvents();
    p = await at(60, 200);
    const q = await at(300, 120);
    await touch('touchStart', [p]);
    for (let i = 1; i <= 12; i++)
      await touch('touchMove', [{x: p.x + (q.x - p.x) * i / 12, y: p.y + (q.y - p.y) * i / 12}]);
    await touch('touchEnd', []);
    await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'drag');
    assert.deepEqual(
        buttons(windows.events, 'pad'),
        ['button pad press 1 60 200', 'button pad release 1 300 120']);
    const between = windows.events.slice(
        windows.events.indexOf('button pad press 1 60 200') + 1,
        windows.events.indexOf('button pad release 1 300 120'));
    assert.ok(between.length > 0 && between.every((e) => e.startsWith('motion pad')));

    step('long press');
    windows.clearEvents();
    p = await at(200, 150);
    await touch('touchStart', [p]);
    await sleep(800);
    await touch('touchEnd', []);
    await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'long press');
    assert.deepEqual(
        buttons(windows.events, 'pad'),
        ['button pad press 3 200 150', 'button pad release 3 200 150']);

    step('two fingers up: the wheel turns down');
    windows.clearEvents();
    const clicksBefore = await page.evaluate(() => window.QV.client.touch.stats.wheelClicks);
    const a = await at(150, 250), b = await at(250, 250);
    await touch('touchStart', [a, b]);
    for (let i = 1; i <= 10; i++) {
      await touch('touchMove', [{x: a.x, y: a.y - 20 * i}, {x: b.x, y: b.y - 20 * i}]);
    }
    await touch('touchEnd', []);
    // Every click the page sent has arrived, so none spills into the next step.
    await waitFor(() => page.evaluate(() => window.QV.client.touch.pending() === 0), 'wheel sent');
    const clicks =
        await page.evaluate(() => window.QV.client.touch.stats.wheelClicks) - clicksBefore;
    assert.ok(clicks > 0, 'no wheel click');
    await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2 * clicks, 'wheel');
    assert.ok(
        buttons(windows.events, 'pad').every((e) => / [45] /.test(e)),
        `only wheel clicks: ${windows.events.join('\n')}`);
    assert.ok(!buttons(windows.events, 'pad').some((e) => / 4 /.test(e)), 'the wheel went up');

    step('two fingers up on a page larger than the window: the page pans');
    await page.setViewportSize({width: 700, height: 500});
    windows.clearEvents();
    const c = {x: 300, y: 350}, d = {x: 400, y: 350};
    await touch('touchStart', [c, d]);
    for (let i = 1; i <= 5; i++)
      await touch('touchMove', [{x: c.x, y: c.y - 20 * i}, {x: d.x, y: d.y - 20 * i}]);
    await touch('touchEnd', []);
    assert.equal(await page.evaluate(() => window.pageYOffset), 100);
    await sleep(300);
    assert.deepEqual(
        buttons(windows.events, 'pad'), [], 'the wheel turned while the page could pan');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.setViewportSize({width: desktop.width, height: desktop.height + 22});

    step('a pen drags as the mouse does');
    windows.clearEvents();
    p = await at(100, 100);
    const pen = (type, x, y, extra = {}) => cdp.send(
        'Input.dispatchMouseEvent', {type, x, y, pointerType: 'pen', button: 'left', ...extra});
    await pen('mousePressed', p.x, p.y, {buttons: 1, clickCount: 1});
    for (let i = 1; i <= 5; i++) await pen('mouseMoved', p.x + 20 * i, p.y + 10 * i, {buttons: 1});
    await pen('mouseReleased', p.x + 100, p.y + 50, {buttons: 0, clickCount: 1});
    await windows.waitEvents((ev) => buttons(ev, 'pad').length >= 2, 'pen');
    assert.deepEqual(
        buttons(windows.events, 'pad'),
        ['button pad press 1 100 100', 'button pad release 1 200 150']);

    step('the keyboard button');
    assert.equal(await page.isVisible('#qv-osk'), true);
    await page.tap('#qv-osk');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'qv-keys');
    windows.clearEvents();
    await windows.send('focus pad');
    await page.keyboard.insertText('hi');
    await windows.waitEvents(
        (ev) => ev.filter((e) => e.startsWith('key pad release')).length >= 2, 'typing');
    assert.deepEqual(
        windows.events.filter((e) => e.startsWith('key pad')),
        ['key pad press h', 'key pad release h', 'key pad press i', 'key pad release i']);
  },
};

const options = {
  dpr: {browserOptions: {deviceScaleFactor: 2}},
  touch: {browserOptions: {hasTouch: true}},
};
if (!cases[which]) throw new Error(`no case ${which}`);
runScenario((env) => cases[which](env), options[which] || {});
