"""A scripted test-server program (qv-web-test-server, qv-auth-test-server) as a child
process: it prints "port N" once listening and "status TEXT" for every status line, and
answers one line per command on stdin. What it writes on standard error is kept (and
passed on, so that a failing test still shows it)."""

import queue
import subprocess
import sys
import threading

TIMEOUT = 10.0


class EngineProcess:
    def __init__(self, args, env=None):
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1, env=env)
        self.statuses = queue.Queue()
        self._replies = queue.Queue()
        self._log = []
        self._log_lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self._log_reader = threading.Thread(target=self._read_log, daemon=True)
        self._log_reader.start()
        line = self._replies.get(timeout=TIMEOUT)
        assert line.startswith("port "), line
        self.port = int(line.split()[1])

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            if line.startswith("status "):
                self.statuses.put(line[7:])
            else:
                self._replies.put(line)

    def _read_log(self):
        for line in self.proc.stderr:
            sys.stderr.write(line)
            with self._log_lock:
                self._log.append(line.rstrip("\n"))

    def log_lines(self):
        """What the program wrote on standard error so far, a line each."""
        with self._log_lock:
            return list(self._log)

    def command(self, text, timeout=TIMEOUT):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return self._replies.get(timeout=timeout)

    def window(self, left, top, right, bottom):
        return int(self.command(f"window {left} {top} {right} {bottom}").split()[1])

    def fill(self, handle, left, top, right, bottom, colour):
        assert self.command(f"fill {handle} {left} {top} {right} {bottom} {colour}") == "done"

    def noise(self, handle, left, top, right, bottom):
        """Pseudo-random pixels, which no encoder compresses."""
        assert self.command(f"noise {handle} {left} {top} {right} {bottom}") == "done"

    def close(self):
        """Asks the program to quit (kills it when it will not) and returns its exit code."""
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(TIMEOUT)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self._log_reader.join(TIMEOUT)
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                pipe.close()
            except OSError:
                pass
        return self.proc.returncode
