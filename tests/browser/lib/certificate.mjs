// A TLS certificate of the test's own (openssl: ECDSA P-256, self-signed, for the names
// given), and the Chromium flag that trusts exactly that certificate's key, no other.
import {execFile} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {promisify} from 'node:util';

import {CHROMIUM_ARGS} from './browser.mjs';

const run = promisify(execFile);

// Writes NAME.crt and NAME.key into dir: {certificate, key, spki (base64 SHA-256)}.
export async function makeCertificate(dir, name, {dns = [], ip = []} = {}) {
  const certificate = path.join(dir, `${name}.crt`);
  const key = path.join(dir, `${name}.key`);
  const alt = [...dns.map((d) => `DNS:${d}`), ...ip.map((a) => `IP:${a}`)].join(',');
  await run('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', `/CN=${dns[0] || ip[0]}`, '-addext', `subjectAltName=${alt}`, '-keyout', key, '-out',
    certificate
  ]);
  fs.chmodSync(key, 0o600);
  const x509 = new crypto.X509Certificate(fs.readFileSync(certificate));
  const spki = crypto.createHash('sha256')
                   .update(x509.publicKey.export({type: 'spki', format: 'der'}))
                   .digest('base64');
  return {certificate, key, spki};
}

// Chromium arguments that trust the given certificates (by their keys) and nothing more;
// hostRules maps test names onto loopback ("MAP desk.test 127.0.0.1").
export function trustingArgs(spkis, hostRules = '') {
  return [
    ...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${spkis.join(',')}`,
    ...(hostRules ? [`--host-resolver-rules=${hostRules}`] : [])
  ];
}
