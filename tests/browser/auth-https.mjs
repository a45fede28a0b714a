// The pages over HTTPS in Chromium, which trusts the made certificate by its public key
// (--ignore-certificate-errors-spki-list: this certificate only, not a blanket ignore): the
// client page loads, polls and takes a click with Digest and with NTLM, whose logon carries
// the channel binding of the certificate; a wrong password is refused as over HTTP.
//   node auth-https.mjs --server <qv-auth-test-server> --bin <runtime folder> [--polls N]
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {args, AuthServer, expectClickArrives, expectRefusedJson, openCountedClient, pollUntil} from './auth-server.mjs';
import {CHROMIUM_ARGS, launch} from './lib/browser.mjs';

const opt = args();
const polls = Number(opt('polls', '20'));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-https-'));
const server = await new AuthServer(opt('server'), opt('bin'), dir).start();
const userFile = path.join(dir, 'users');
fs.writeFileSync(userFile, 'WORKGROUP:alice:Wonder1and\n');

const certificate = new crypto.X509Certificate(fs.readFileSync(path.join(dir, 'quorvel-server.crt')));
const spki = crypto.createHash('sha256')
                 .update(certificate.publicKey.export({type: 'spki', format: 'der'}))
                 .digest('base64');
const trusting = (credentials) => launch({
  httpCredentials: credentials,
  args: [...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${spki}`],
});

let browser = null;
let failed = false;
try {
  assert.ok(server.url.startsWith('https://'), server.url);
  const win = Number((await server.command('window 20 20 420 320')).split(' ')[1]);
  const modes = [
    ['Digest', ['test', 'secret', ''], {username: 'test', password: 'secret'}],
    ['NTLM', ['', '', userFile], {username: 'WORKGROUP\\alice', password: 'Wonder1and'}],
  ];
  for (const [mode, settings, credentials] of modes) {
    await server.auth(mode, ...settings);
    browser = await trusting(credentials);
    const {page, counts} = await openCountedClient(browser, server);
    await pollUntil(server, win, () => counts.answered, polls, `${mode} polling`);
    await expectClickArrives(server, page);
    assert.deepEqual(server.statuses.filter((s) => !s.startsWith('Listening on port')), [],
                     `${mode}: a logon failed on the way`);
    await browser.close();
    browser = await trusting({...credentials, password: 'wrong'});
    await expectRefusedJson(browser, server);
    await browser.close();
    browser = null;
    server.statuses.length = 0;
    console.log(`${mode} over HTTPS: ${counts.answered} answers`);
  }
  console.log('PASS');
} catch (e) {
  failed = true;
  console.error(e && e.stack ? e.stack : e);
} finally {
  if (browser) await browser.close();
  await server.stop();
  fs.rmSync(dir, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
