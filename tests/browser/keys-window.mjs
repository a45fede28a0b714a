// Keys and the wheel from a client page at a test window: Shift+arrows and F5 arrive as
// their keysyms with Shift around them (and F5 does not reload the page), a key held when
// the page loses the focus is released, text from an input method arrives once, the wheel gives
// buttons 4/5 and 6/7, one click per 120 units; the endpoints' answers: 400 with a reason for
// unknown keys, 403 across sites, and /key still 404.
//   node keys-window.mjs --bin <runtime folder> --page canvas|images
import assert from 'node:assert/strict';
import http from 'node:http';

import {openClient, stageOrigin} from './lib/client.mjs';
import {args, runScenario, step} from './lib/harness.mjs';
import {keyboard, waitFor} from './lib/keys.mjs';

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, {headers, agent: false}, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({status: res.statusCode, headers: res.headers, body}));
    });
    req.on('error', reject);
    req.setTimeout(10000, () => req.destroy(new Error(`no answer from ${url}`)));
  });
}

const {opt} = args();
const pageKind = opt('page', 'canvas');

const keyEvents = (events) => events.filter((e) => e.startsWith('key pad '));
const wheelEvents = (events) => events.filter((e) => /^button pad (press|release) [4-7] /.test(e));

runScenario(async ({desktop, server, windows, context}) => {
  const xid = await windows.open('pad', 120, 100, 400, 300, 'd0d8e0');
  const origin = await desktop.origin(xid);
  const page = await openClient(context, `${server.url}?canvas=${pageKind === 'canvas'}&png=true`);
  await waitFor(
      () => page.evaluate(() => window.QV.client.link.stats.documents > 0),
      'the first frame document');
  const s = await stageOrigin(page);
  const at = (x, y) => ({x: s.x + origin.x + x, y: s.y + origin.y + y});
  let p = at(50, 40);
  await page.mouse.click(p.x, p.y);  // openbox gives the window the focus
  await windows.send('focus pad');
  const keys = await keyboard(context, page);
  let loads = 0;
  page.on('load', () => loads++);

  step('Shift+arrows and F5');
  windows.clearEvents();
  await keys.down('Shift');
  for (const k of ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight']) await keys.type(k);
  await keys.up('Shift');
  await keys.type('F5');
  const expected = [
    'key pad press Shift_L', 'key pad press Up', 'key pad release Up', 'key pad press Left',
    'key pad release Left', 'key pad press Down', 'key pad release Down', 'key pad press Right',
    'key pad release Right', 'key pad release Shift_L', 'key pad press F5', 'key pad release F5'
  ];
  await windows.waitEvents((ev) => keyEvents(ev).length >= expected.length, 'the keys');
  assert.deepEqual(keyEvents(windows.events), expected);
  assert.equal(loads, 0, 'F5 reloaded the page');

  step('a key held when the page loses the focus is released');
  windows.clearEvents();
  await keys.down('a');
  await windows.waitEvents((ev) => keyEvents(ev).length >= 1, 'the press');
  await page.evaluate(() => document.getElementById('qv-keys').blur());
  await windows.waitEvents((ev) => keyEvents(ev).length >= 2, 'the release');
  assert.deepEqual(keyEvents(windows.events), ['key pad press a', 'key pad release a']);
  assert.deepEqual(await page.evaluate(() => window.QV.client.keys.held()), []);
  await keys.up('a');  // the browser's own release, after the page has let go: nothing more
  await page.mouse.click(p.x, p.y);  // the view takes the focus again
  assert.equal(await page.evaluate(() => document.activeElement.id), 'qv-keys');

  step('text of an input method arrives once, when it is committed');
  windows.clearEvents();
  await keys.compose('\u00fc');
  await keys.insertText('\u00fc');
  await keys.insertText('\u00e9');
  await windows.waitEvents((ev) => keyEvents(ev).length >= 4, 'the committed text');
  await waitFor(() => page.evaluate(() => window.QV.client.keys.pending() === 0), 'requests sent');
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.deepEqual(keyEvents(windows.events), [
    'key pad press udiaeresis', 'key pad release udiaeresis', 'key pad press eacute',
    'key pad release eacute'
  ]);

  step('the wheel');
  windows.clearEvents();
  p = at(200, 150);
  await page.mouse.move(p.x, p.y);
  const turns = [[0, 120], [0, 360], [0, -240], [120, 0], [-120, 0], [0, 60], [0, 60], [0, 100]];
  for (const [dx, dy] of turns) await page.mouse.wheel(dx, dy);
  const clicks = (button, n) =>
      Array(n)
          .fill([`button pad press ${button} 200 150`, `button pad release ${button} 200 150`])
          .flat();
  // The last 100 units stay in the page, waiting for more.
  const want = [
    ...clicks(5, 1), ...clicks(5, 3), ...clicks(4, 2), ...clicks(7, 1), ...clicks(6, 1),
    ...clicks(5, 1)
  ];
  await windows.waitEvents((ev) => wheelEvents(ev).length >= want.length, 'the wheel clicks');
  await waitFor(() => page.evaluate(() => window.QV.client.keys.pending() === 0), 'requests sent');
  assert.deepEqual(wheelEvents(windows.events), want);
  assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page scrolled');

  step('the endpoints answer');
  const base = server.url;
  let r = await get(`${base}keyboard?key=Bogus&code=&action=down`);
  assert.equal(r.status, 400);
  assert.equal(r.body, 'unknown key name\r\n');
  r = await get(`${base}keyboard?key=a&code=KeyA`);
  assert.equal(r.status, 400);
  assert.equal(r.body, 'action must be down or up\r\n');
  r = await get(`${base}wheel?x=1&y=1&dy=lots`);
  assert.equal(r.status, 400);
  r = await get(`${base}keyboard?key=Shift&code=ShiftLeft&action=up`);
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-length'], '0');
  assert.equal(r.headers.pragma, 'no-cache');
  assert.equal(r.headers.expires, '-1');
  r = await get(`${base}keyboard?key=a&code=KeyA&action=down`, {'Sec-Fetch-Site': 'cross-site'});
  assert.equal(r.status, 403);
  r = await get(`${base}wheel?x=1&y=1&dy=120`, {Origin: 'http://elsewhere.example'});
  assert.equal(r.status, 403);
  r = await get(`${base}key?code=65`);
  assert.equal(r.status, 404);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(
      keyEvents(windows.events).concat(wheelEvents(windows.events)).length, want.length,
      'a refused request injected something');
});
