// Drives the test window program (qv-test-window) over its stdin/stdout: one command a line,
// one answer a line; input events it reports are collected as they arrive.
import {spawn} from 'node:child_process';
import {setTimeout as sleep} from 'node:timers/promises';

export class TestWindows {
  constructor(program, desktop) {
    this.child = desktop.spawn(program, [], {stdio: ['pipe', 'pipe', 'inherit']});
    this.events = [];
    this.waiting = [];
    let text = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (d) => {
      text += d;
      let nl;
      while ((nl = text.indexOf('\n')) >= 0) {
        const line = text.slice(0, nl);
        text = text.slice(nl + 1);
        if (/^(button|motion|key) /.test(line))
          this.events.push(line);
        else if (this.waiting.length)
          this.waiting.shift()(line);
      }
    });
  }

  // Sends one command and resolves with its answer; an "error" answer rejects.
  send(command) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no answer to: ${command}`)), 20000);
      this.waiting.push((line) => {
        clearTimeout(timer);
        if (line.startsWith('error'))
          reject(new Error(`${command}: ${line}`));
        else
          resolve(line);
      });
      this.child.stdin.write(command + '\n');
    });
  }

  // open NAME X Y W H RRGGBB -> the xid of its client window.
  async open(name, x, y, w, h, colour) {
    const answer = await this.send(`open ${name} ${x} ${y} ${w} ${h} ${colour}`);
    return Number(answer.split(' ')[2]);
  }

  clearEvents() { this.events = []; }

  // Waits until the collected events satisfy the predicate (bounded).
  async waitEvents(predicate, what, limitMs = 10000) {
    const end = Date.now() + limitMs;
    while (Date.now() < end) {
      if (predicate(this.events)) return this.events;
      await sleep(20);
    }
    throw new Error(`${what}: events were\n${this.events.join('\n')}`);
  }

  async quit() {
    if (this.child.exitCode === null) {
      this.child.stdin.write('quit\n');
      this.child.stdin.end();
    }
  }
}
