// A desktop of two monitors side by side: Xorg with the dummy video driver (a config file
// of our own in a folder of our own, -displayfd), two outputs of the given size each, the
// primary one on the left, and openbox. Xorg leaves its lock files behind when killed, so
// it is asked to end and waited for.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as sleep} from 'node:timers/promises';

import {displayOf, XDesktop} from './desktop.mjs';

function config(width, height) {
  return `Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${2 * width} ${height}
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
`;
}

export class TwoMonitorDesktop extends XDesktop {
  // size: one monitor's; the screen is twice as wide.
  constructor({width = 1024, height = 768} = {}) {
    super({width: 2 * width, height});
    this.monitor = {width, height};
  }

  async startServer() {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-xorg-'));
    const file = path.join(this.folder, 'xorg.conf');
    fs.writeFileSync(file, config(this.monitor.width, this.monitor.height));
    this.xorg = spawn(
        'Xorg',
        [
          '-displayfd', '3', '-config', file, '-logfile', path.join(this.folder, 'Xorg.log'),
          '-nolisten', 'tcp', '-noreset', '-novtswitch', '-sharevts'
        ],
        {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    this.display = await displayOf(this.xorg, 'Xorg');
    const {width, height} = this.monitor;
    // A mode of the monitor's size at 60 Hz (the dummy's monitor takes any timing).
    const ht = width + 160, vt = height + 25;
    const clock = (ht * vt * 60 / 1e6).toFixed(2);
    await this.x('xrandr', [
      '--newmode', 'qvmon', clock, ...[width, width + 48, width + 80, ht].map(String),
      ...[height, height + 3, height + 7, vt].map(String)
    ]);
    for (const output of ['DUMMY0', 'DUMMY1'])
      await this.x('xrandr', ['--addmode', output, 'qvmon']);
    await this.x('xrandr', [
      '--fb', `${2 * width}x${height}`, '--output', 'DUMMY0', '--mode', 'qvmon', '--pos', '0x0',
      '--primary', '--output', 'DUMMY1', '--mode', 'qvmon', '--pos', `${width}x0`
    ]);
    const {stdout: monitors} = await this.x('xrandr', ['--listmonitors']);
    if (!monitors.includes('Monitors: 2')) throw new Error(`not two monitors: ${monitors}`);
  }

  async stop() {
    await super.stop();
    if (this.xorg && this.xorg.exitCode === null && this.xorg.signalCode === null) {
      const ended = new Promise((resolve) => this.xorg.once('exit', resolve));
      this.xorg.kill('SIGTERM');
      if (await Promise.race([ended.then(() => true), sleep(10000).then(() => false)]) === false)
        this.xorg.kill('SIGKILL');
    }
    if (this.folder) fs.rmSync(this.folder, {recursive: true, force: true});
  }
}
