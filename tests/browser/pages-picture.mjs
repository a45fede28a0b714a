// Each client page, with embedded or with cached images: after loading and again after a
// series of changes (recolours, a move, a resize, a raise, a new window), the page shows
// what the X server shows, wherever a window lies: exactly with PNG, within a small error
// with JPEG at quality 80.
//   node pages-picture.mjs --bin <runtime folder> --page canvas|images --images embedded|cached
import {expectPicture, openClient} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';

const {opt} = args();
const pageKind = opt('page', 'canvas');
const imageMode = opt('images', 'embedded');
const base = `canvas=${pageKind === 'canvas'}&embedimg=${imageMode === 'embedded'}`;
const JPEG_MAX_MAE = 6;

runScenario(async ({desktop, server, windows, context}) => {
  step('scene: coloured windows, a gradient, text and an xterm');
  await windows.open('plain', 40, 60, 320, 220, '3070c0');
  await windows.send('fill plain 20 20 120 80 f0c020');
  await windows.send('text plain 10 160 Quorvel pages: the quick brown fox');
  await windows.open('grad', 400, 80, 300, 240, 'ffffff');
  await windows.send('gradient grad');
  const back = await windows.open('back', 300, 280, 320, 200, '40a060');
  // many X clients set no WM_CLASS; their windows are shown like any other
  await desktop.x('xprop', ['-id', String(back), '-remove', 'WM_CLASS']);
  await desktop.xterm('qv-xterm', '64x14+560+430', [
    'Quorvel Server shares this desktop.', '$ ls -l /usr/share', 'total 42  drwxr-xr-x  fonts',
    'ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789'
  ]);

  step(`${pageKind} page, ${imageMode} images, PNG`);
  const page = await openClient(context, `${server.url}?${base}&png=true`);
  let r = await expectPicture(page, desktop, {what: 'first picture (PNG)'});
  step(`first picture exact over ${r.pixels} pixels of ${r.windows} windows`);

  await windows.send('fill plain 0 0 200 100 c03030');
  await windows.send('fill grad 30 30 60 60 102030');
  await windows.send('move grad 450 120');
  await windows.send('resize plain 260 180');
  await windows.send('raise back');
  await windows.open('late', 700, 40, 200, 150, '8040c0');
  r = await expectPicture(page, desktop, {what: 'after changes (PNG)'});
  step(`after changes exact over ${r.pixels} pixels`);

  step(`${pageKind} page, ${imageMode} images, JPEG quality 80`);
  await page.goto(`${server.url}?${base}&quality=80`);
  r = await expectPicture(page, desktop, {maxMae: JPEG_MAX_MAE, what: 'first picture (JPEG)'});
  step(`first picture mean error ${r.mae.toFixed(2)}/255`);

  await windows.send('fill back 10 10 100 100 e06010');
  await windows.send('move back 200 320');
  await windows.send('resize grad 340 200');
  await windows.send('gradient grad');
  await windows.send('raise plain');
  r = await expectPicture(page, desktop, {maxMae: JPEG_MAX_MAE, what: 'after changes (JPEG)'});
  step(`after changes mean error ${r.mae.toFixed(2)}/255`);
});
