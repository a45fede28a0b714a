// Two monitors side by side (Xorg with the dummy driver, the primary one on the left): the
// page shows the whole screen, and a point on either monitor lands exactly where it is
// shown, not on the primary monitor at half its x.
//   node pages-monitors.mjs --bin <runtime folder>
import assert from 'node:assert/strict';

import {expectPicture, openClient, stageOrigin} from './lib/client.mjs';
import {runScenario, step} from './lib/harness.mjs';
import {TwoMonitorDesktop} from './lib/xorg-desktop.mjs';

const MONITOR = {
  width: 800,
  height: 600
};
const buttons = (events, name) => events.filter((e) => e.startsWith(`button ${name} `));

runScenario(async ({desktop, server, windows, context}) => {
  const left = await windows.open('left', 100, 100, 400, 300, 'c04040');
  const right = await windows.open('right', MONITOR.width + 150, 120, 400, 300, '40a040');
  const page = await openClient(context, `${server.url}?canvas=true&png=true`);
  await expectPicture(page, desktop, {whole: true, what: 'both monitors'});
  const size = await page.evaluate(() => {
    const st = document.getElementById('qv-stage');
    return {w: st.offsetWidth, h: st.offsetHeight};
  });
  assert.deepEqual(size, {w: 2 * MONITOR.width, h: MONITOR.height});
  for (const [name, xid, x, y] of [
           ['left', left, 30, 40], ['right', right, 250, 170], ['right', right, 5, 290]]) {
    step(`click on ${name} at ${x},${y}`);
    const origin = await desktop.origin(xid);
    const s = await stageOrigin(page);
    windows.clearEvents();
    await page.mouse.click(s.x + origin.x + x, s.y + origin.y + y);
    await windows.waitEvents((ev) => buttons(ev, name).length >= 2, `click on ${name}`);
    assert.deepEqual(
        buttons(windows.events, name),
        [`button ${name} press 1 ${x} ${y}`, `button ${name} release 1 ${x} ${y}`]);
  }
}, {
  size: MONITOR,
  viewport: {width: 2 * MONITOR.width, height: MONITOR.height + 22},
  Desktop: TwoMonitorDesktop
});
