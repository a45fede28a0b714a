// Debian's Chromium driven by playwright-core: never a downloaded browser, a new empty
// profile each time, nothing that talks to the outside.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

export function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(':').concat(['/usr/bin'])) {
    const p = path.join(dir, 'chromium');
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {
    }
  }
  throw new Error('chromium is not installed');
}

export const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A persistent context on a fresh profile folder, removed again by close().
export async function launch({
  viewport = {
    width: 1024,
    height: 800
  },
  ...options
} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
    deviceScaleFactor: 1,
    ...options,
  });
  const close = async () => {
    await context.close().catch(() => {});
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}
