// Both clipboards as a clipboard test sees them. The desktop's: xclip and xsel on the test's
// X server. The browser's: headless Chromium keeps one clipboard of its own for the whole
// browser process (every context and page shares it, and it is not the X clipboard), read
// and written here through a helper page that keeps playwright's focus emulation, so that it
// may use the Clipboard API without taking the real focus from the page under test.
import {spawn} from 'node:child_process';

import {waitFor} from './keys.mjs';

// Puts text on the desktop's CLIPBOARD as another program would: xclip (which answers in
// one piece) or xsel (which sends large texts incrementally). The tool keeps serving it in
// the background until another owner takes over; the desktop stops it at the end.
export async function desktopCopy(desktop, text, tool = 'xclip') {
  const args = tool === 'xsel' ? ['--clipboard', '--input'] : ['-selection', 'clipboard', '-i'];
  const child = spawn(tool, args, {env: desktop.env, stdio: ['pipe', 'ignore', 'ignore']});
  desktop.children.push(child);
  child.stdin.end(Buffer.from(text, 'utf8'));
  // The text is on the clipboard once the tool owns it (it forks before it takes it). While
  // xclip hands a large text in pieces to the program, it does not answer anyone else: a
  // paste that gets no answer soon is asked again.
  await waitFor(
      async () => (await desktopText(desktop, 'UTF8_STRING', 1000)) === text,
      'the desktop tool owns the text');
}

// What a paste on the desktop gets (xclip -o), as UTF-8; null when nothing answers.
export async function desktopText(desktop, target = 'UTF8_STRING', timeoutMs = 5000) {
  try {
    const {raw} = await desktop.x(
        'xclip', ['-o', '-selection', 'clipboard', '-t', target], {timeout: timeoutMs});
    return raw.toString(target === 'STRING' ? 'latin1' : 'utf8');
  } catch {
    return null;
  }
}

// The helper page: a file of the server's own origin, so that it shares the permissions
// granted to the page under test.
export async function clipboardHelper(context, origin) {
  const helper = await context.newPage();
  await helper.goto(`${origin}/qv-client.css`);
  return {
    page: helper,
    read: () => helper.evaluate(() => navigator.clipboard.readText()),
    write: (text) => helper.evaluate((t) => navigator.clipboard.writeText(t), text),
  };
}

// Makes the page report its real focus: playwright otherwise makes every page report the
// focus all the time and sends no focus or blur events.
export async function realFocus(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', {enabled: false});
  return cdp;
}

// Moves the real focus away from the page (to a tab of its own) and back, so that the page
// gets a focus event.
export async function refocus(context, page) {
  const other = await context.newPage();
  await other.bringToFront();
  await waitFor(() => page.evaluate(() => !document.hasFocus()), 'the page has lost the focus');
  await page.bringToFront();
  await waitFor(() => page.evaluate(() => document.hasFocus()), 'the page has the focus again');
  await other.close();
}

// The clipboard part of the page once it knows which ways the server carries.
export async function clipboardReady(page) {
  await waitFor(
      () => page.evaluate(
          () => window.QV.client.clipboard && window.QV.client.clipboard.stats.mode !== 'unknown'),
      'the page knows the clipboard mode');
  return page.evaluate(() => window.QV.client.clipboard.stats.mode);
}

// The text of the clipboard line in the page's bar ('' when hidden).
export function barNote(page) {
  return page.evaluate(() => {
    const n = document.getElementById('qv-clip');
    return n && n.style.display !== 'none' ? n.textContent : '';
  });
}

// A text of exactly `bytes` bytes of UTF-8 that has fewer characters than bytes: a limit
// counted in characters lets it through where one counted in bytes does not.
export function textOfBytes(bytes, fill = 'a') { return '\u00fc' + fill.repeat(bytes - 2); }
