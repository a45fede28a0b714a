// Peer adapter of the shared harness: this program over HTTPS (see quorvel.js).
'use strict';
const makePeer = require('./quorvel.js');
module.exports = (options) => makePeer(options, {https: true});
