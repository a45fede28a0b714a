// Clipboard latency both ways through the canvas page in Debian's Chromium, against the real
// program on a private Xvfb (loopback only):
//   desktop copy -> browser clipboard: from the start of `xclip -i` on the desktop until the
//     page's navigator.clipboard.writeText has resolved with the text;
//   browser copy -> desktop paste: from the paste key (Shift+Insert) pressed in the page,
//     with a new text on the browser's clipboard, until `xclip -o` on the desktop gets it
//     (xclip is started again and again from the key press on; each run costs a few ms).
// Prints every trial, then the median, minimum and maximum of each way.
//   node bench/clipboard/clipboard_bench.mjs --bin <runtime folder> [--trials 20]
import {spawn} from 'node:child_process';
import {performance} from 'node:perf_hooks';

import {openClient} from '../../tests/browser/lib/client.mjs';
import {clipboardHelper, clipboardReady, desktopText, realFocus} from '../../tests/browser/lib/clipboard.mjs';
import {args, runScenario} from '../../tests/browser/lib/harness.mjs';
import {keyboard, waitFor} from '../../tests/browser/lib/keys.mjs';

const {opt} = args();
const TRIALS = Number(opt('trials', '20'));

const now = () => performance.timeOrigin + performance.now();

function summary(name, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  console.log(`${name}: median ${median.toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${
      sorted[sorted.length - 1].toFixed(1)} ms over ${times.length} trials`);
  return median;
}

runScenario(async ({desktop, server, context}) => {
  const origin = `http://localhost:${server.port}`;
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin});
  // When the page's write into the browser clipboard has completed, in the same clock.
  await context.addInitScript(() => {
    const clip = navigator.clipboard;
    if (!clip) return;
    const write = clip.writeText.bind(clip);
    clip.writeText = (text) => write(text).then(() => {
      window.__qvWritten = {text, at: performance.timeOrigin + performance.now()};
    });
  });
  const helper = await clipboardHelper(context, origin);
  const page = await openClient(context, `${origin}/`);
  await clipboardReady(page);
  await realFocus(context, page);
  await page.bringToFront();
  const keys = await keyboard(context, page);

  const toBrowser = [];
  for (let i = 0; i < TRIALS; i++) {
    const text = `desktop copy ${i} \u00fc ${Math.random()}`;
    const start = now();
    const xclip = spawn(
        'xclip', ['-selection', 'clipboard', '-i'],
        {env: desktop.env, stdio: ['pipe', 'ignore', 'ignore']});
    desktop.children.push(xclip);
    xclip.stdin.end(text);
    const written = await waitFor(
        () => page.evaluate(
            (t) => window.__qvWritten && window.__qvWritten.text === t && window.__qvWritten.at,
            text),
        'the page wrote the text');
    toBrowser.push(written - start);
    if ((await helper.read()) !== text) throw new Error('the browser clipboard lacks the text');
    console.log(`desktop copy -> browser clipboard #${i + 1}: ${(written - start).toFixed(1)} ms`);
  }

  const toDesktop = [];
  for (let i = 0; i < TRIALS; i++) {
    const text = `browser copy ${i} \u00e9 ${Math.random()}`;
    await helper.write(text);
    const start = now();
    await keys.down('Shift');
    await keys.type('Insert');
    await keys.up('Shift');
    let end = 0;
    for (let tries = 0; !end && tries < 2000; tries++) {
      if ((await desktopText(desktop)) === text) end = now();
    }
    if (!end) throw new Error('the desktop never pasted the text');
    toDesktop.push(end - start);
    console.log(`browser copy -> desktop paste #${i + 1}: ${(end - start).toFixed(1)} ms`);
  }

  const a = summary('desktop copy -> browser clipboard', toBrowser);
  const b = summary('browser copy -> desktop paste', toDesktop);
  if (a >= 100 || b >= 100) throw new Error('a median is not under 100 ms');
});
