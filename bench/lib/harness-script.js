// What our scripts that run on the shared harness share: their command-line options, the
// peer adapter a --peer names, and the harness's own modules (playwright-core, its scene and
// measures), loaded from the harness copy in use.
'use strict';
const path = require('path');

const argv = process.argv.slice(2);

// The value after --KEY, or AFallback.
function opt(AKey, AFallback) {
  const i = argv.indexOf('--' + AKey);
  return i >= 0 ? argv[i + 1] : AFallback;
}

// A peer given as a path (our adapter) or as a name of the harness's peers/ folder.
function peerFile(AHarness, APeer) {
  return APeer.includes('/') ? path.resolve(APeer) : path.join(AHarness, 'peers', APeer);
}

function harnessModules(AHarness) {
  return {
    chromium: require(path.join(AHarness, 'node_modules', 'playwright-core')).chromium,
    ...require(path.join(AHarness, 'lib', 'scene')),  // Scene, sleep
    M: require(path.join(AHarness, 'lib', 'measure')),
  };
}

const log = (...a) => console.error(new Date().toISOString().slice(11, 23), ...a);

const CHROME_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
                     '--disable-component-update', '--no-first-run'];

module.exports = {opt, peerFile, harnessModules, log, CHROME_ARGS};
