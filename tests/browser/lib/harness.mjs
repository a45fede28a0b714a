// Command line and clean-up shared by the page tests: every test gets its own X desktop,
// its own server folder and port, and its own browser profile, all removed at the end.
import path from 'node:path';

import {launch} from './browser.mjs';
import {XDesktop} from './desktop.mjs';
import {QvServer} from './server.mjs';
import {TestWindows} from './testwin.mjs';

export function args() {
  const a = process.argv.slice(2);
  const opt = (k, d) => {
    const i = a.indexOf(`--${k}`);
    return i >= 0 ? a[i + 1] : d;
  };
  return {opt};
}

// Runs body({desktop, server, windows, context}) and always cleans up; exits 1 on failure.
// Desktop: the class of the X desktop (XDesktop, Xvfb and openbox, unless told otherwise).
export async function runScenario(body, {
  size = {
    width: 1024,
    height: 768
  },
  settings = {},
  env = {},
  viewport,
  browserOptions = {},
  Desktop = XDesktop
} = {}) {
  const {opt} = args();
  const bin = path.resolve(opt('bin', 'bin'));
  const desktop = new Desktop(size);
  let server = null, windows = null, browser = null;
  let failed = false;
  try {
    await desktop.start();
    windows = new TestWindows(path.join(bin, 'qv-test-window'), desktop);
    server = await new QvServer(bin, {settings, env}).prepare();
    await server.start(desktop);
    browser = await launch(
        {viewport: viewport || {width: size.width, height: size.height + 22}, ...browserOptions});
    await body({desktop, server, windows, context: browser.context, bin});
    console.log('PASS');
  } catch (e) {
    failed = true;
    console.error(e && e.stack ? e.stack : e);
    if (server && server.stderr)
      console.error(`--- server output ---\n${server.stderr.slice(-4000)}`);
  } finally {
    if (browser) await browser.close();
    if (windows) await windows.quit();
    if (server) await server.dispose();
    await desktop.stop();
  }
  process.exit(failed ? 1 : 0);
}

export function step(text) { console.log(`${new Date().toISOString().slice(11, 23)} ${text}`); }
