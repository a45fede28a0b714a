// The client page files as the program serves them: no "<" directly followed by "#" in any
// of them (the server's template step would drop it), "/" answers each page byte for byte,
// and what the pages load comes with a content type the browser accepts.
//   node pages-files.mjs --bin <runtime folder> --pages <source folder of the pages>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {args, runScenario, step} from './lib/harness.mjs';
import {pageFiles} from './lib/server.mjs';

const {opt} = args();
const sourceDir = path.resolve(opt('pages', 'pages'));

const sources = fs.readdirSync(sourceDir).filter((f) => f !== 'CMakeLists.txt');
for (const f of sources) {
  const text = fs.readFileSync(path.join(sourceDir, f), 'latin1');
  assert.ok(!text.includes('<#'), `${f} holds "<#"`);
}

runScenario(async ({server, bin}) => {
  const installed = pageFiles(bin);
  for (const f of sources) assert.ok(installed.includes(f), `${f} is not next to the program`);
  for (const [query, file] of [['', 'client-canvas.htm'], ['?canvas=false', 'client-images.htm']]) {
    const r = await fetch(server.url + query);
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /^text\/html/);
    assert.ok(
        Buffer.from(await r.arrayBuffer()).equals(fs.readFileSync(path.join(sourceDir, file))),
        `/${query} is not ${file}`);
    step(`/${query} answers ${file}`);
  }
  for (const f of sources.filter((x) => /\.(js|css)$/.test(x))) {
    const r = await fetch(server.url + f);
    assert.equal(r.status, 200, f);
    const type = r.headers.get('content-type') || '';
    if (f.endsWith('.css'))
      assert.match(type, /^text\/css/, `${f}: ${type}`);
    else
      assert.match(type, /javascript|ecmascript/, `${f}: ${type}`);
    assert.ok(
        Buffer.from(await r.arrayBuffer()).equals(fs.readFileSync(path.join(sourceDir, f))), f);
  }
  step('scripts and style sheet served with their content types');
});
