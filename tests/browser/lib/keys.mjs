// Key events as Chromium delivers them from a real keyboard (CDP Input.dispatchKeyEvent
// with the key, its code and its text), text inserted without key events (Input.insertText)
// and an input method's composition (Input.imeSetComposition), into the focused client page;
// plus a bounded wait, and a click that gives a desktop window the keyboard focus.
import {setTimeout as sleep} from 'node:timers/promises';

import {stageOrigin} from './client.mjs';

// US positions of the printable characters the tests type.
const CODES = {
  ' ': 'Space',
  ',': 'Comma',
  '.': 'Period',
  '!': 'Digit1',
  '~': 'Backquote',
  '`': 'Backquote',
  '^': 'Digit6',
  '[': 'BracketLeft',
  ';': 'Semicolon'
};
const NAMED = {
  Shift: {code: 'ShiftLeft', vk: 16, modifier: 8},
  Control: {code: 'ControlLeft', vk: 17, modifier: 2},
  Enter: {code: 'Enter', vk: 13, text: '\r'},
  ArrowUp: {code: 'ArrowUp', vk: 38},
  ArrowDown: {code: 'ArrowDown', vk: 40},
  ArrowLeft: {code: 'ArrowLeft', vk: 37},
  ArrowRight: {code: 'ArrowRight', vk: 39},
  F5: {code: 'F5', vk: 116},
  Tab: {code: 'Tab', vk: 9},
  Insert: {code: 'Insert', vk: 45}
};

function describe(key) {
  if (NAMED[key]) return {key, ...NAMED[key]};
  const code = /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` :
      /^\d$/.test(key) ? `Digit${key}` :
                         CODES[key];
  const vk = /^[a-z]$/i.test(key) ? key.toUpperCase().charCodeAt(0) : 0;
  return {key, code, vk, text: key};
}

export async function keyboard(context, page) {
  const cdp = await context.newCDPSession(page);
  let modifiers = 0;
  const event = (type, d) => cdp.send('Input.dispatchKeyEvent', {
    type,
    key: d.key,
    code: d.code,
    windowsVirtualKeyCode: d.vk,
    modifiers,
    // With Control held a key makes no text, as on a real keyboard.
    ...(type === 'keyDown' && !(modifiers & 2) ? {text: d.text, unmodifiedText: d.text} : {}),
  });
  return {
    async down(key) {
      const d = describe(key);
      if (d.modifier) modifiers |= d.modifier;
      await event(d.text && !(modifiers & 2) ? 'keyDown' : 'rawKeyDown', d);
    },
    async up(key) {
      const d = describe(key);
      if (d.modifier) modifiers &= ~d.modifier;
      await event('keyUp', d);
    },
    async type(key) {
      await this.down(key);
      await this.up(key);
    },
    insertText(text) { return cdp.send('Input.insertText', {text}); },
    // An input method's composition in progress (committed by insertText).
    compose(text) {
      return cdp.send(
          'Input.imeSetComposition',
          {text, selectionStart: text.length, selectionEnd: text.length});
    },
  };
}

// Polls until check() gives a truthy value (returned), at most limitMs.
export async function waitFor(check, what, limitMs = 10000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end)
      throw new Error(`timed out: ${typeof what === 'function' ? what() : what}`);
    await sleep(50);
  }
}

// Clicks at (x, y) in the desktop window xid through the page, and waits until the desktop
// has given that window the keyboard focus.
export async function clickToFocus(page, desktop, xid, x, y) {
  const s = await stageOrigin(page);
  const o = await desktop.origin(xid);
  await page.mouse.click(s.x + o.x + x, s.y + o.y + y);
  await waitFor(async () => {
    const {stdout} = await desktop.x('xdotool', ['getwindowfocus']);
    return Number(stdout.trim()) === xid;
  }, `window ${xid} has the focus`);
}

// Types text and Enter into the page, which has given the keyboard to an xterm at origin on
// the desktop, and waits until the xterm's text changed on the X server: the keys arrived.
export async function typeIntoXterm(context, page, desktop, origin, text) {
  const before = await desktop.screenshot();
  const keys = await keyboard(context, page);
  for (const ch of text) await keys.type(ch);
  await keys.type('Enter');
  await waitFor(async () => {
    const now = await desktop.screenshot();
    for (let y = origin.y; y < origin.y + 100; y++)
      for (let x = origin.x; x < origin.x + 200; x++) {
        const i = (y * desktop.width + x) * 3;
        if (now.rgb[i] !== before.rgb[i]) return true;
      }
    return false;
  }, 'the typed text in the xterm');
}
