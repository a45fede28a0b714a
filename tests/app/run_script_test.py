"""scripts/run.sh as a first user meets it, on the program of this build: the "Open" line
comes only after the program said it listens (and names the port bound), a start that
fails shows the program's message and its exit status and no "Open" line, and --port
without a value prints the usage.

    python3 run_script_test.py RUN_SH BUILD_DIR
"""

import os
import re
import signal
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402

RUN_SH = None
BUILD = None
DESK = None


class RunScript:
    def __init__(self, *args):
        self.proc = subprocess.Popen(["bash", RUN_SH, "--build", BUILD] + list(args),
                                     env=DESK.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, start_new_session=True)
        self.lines = []

    def next_line(self):
        line = self.proc.stderr.readline()
        if line:
            self.lines.append(line.rstrip("\n"))
            return self.lines[-1]
        return None

    def finish(self, timeout=20):
        _, err = self.proc.communicate(timeout=timeout)
        self.lines += err.splitlines()
        return self.proc.returncode

    def interrupt(self):
        # Ctrl+C reaches the whole foreground group.
        os.killpg(self.proc.pid, signal.SIGINT)
        return self.finish()

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


class RunScriptTest(unittest.TestCase):
    def start(self, *args):
        run = RunScript(*args)
        self.addCleanup(run.kill)
        return run

    def test_open_line_follows_listening_and_names_the_port_bound(self):
        run = self.start("--port", "0")
        listening = run.next_line()
        self.assertRegex(listening or "", r"^Listening on port [1-9][0-9]*$", run.lines)
        port = listening.rsplit(" ", 1)[1]
        self.assertEqual(run.next_line(), "Open http://localhost:%s/ in a browser (desktop %s);"
                         " Ctrl+C stops." % (port, DESK.display))
        self.assertTrue(run.next_line().startswith("Warning: authentication is None"))
        self.assertEqual(run.interrupt(), 0, run.lines)

    def test_failed_start_shows_the_message_and_the_status(self):
        with socket.socket() as other:
            other.bind(("0.0.0.0", 0))
            other.listen(1)
            port = other.getsockname()[1]
            run = self.start("--port", str(port))
            self.assertEqual(run.finish(), 1, run.lines)
        self.assertEqual(run.lines, [
            "**** Port %d already used by another application ****" % port,
            "%s: quorvel-server ended with status 1" % RUN_SH])

    def test_port_without_value_prints_the_usage(self):
        for args in (["--port"], ["--port", ""], ["--bogus"]):
            with self.subTest(args=args):
                run = subprocess.run(["bash", RUN_SH] + args, capture_output=True, text=True,
                                     timeout=10, stdin=subprocess.DEVNULL)
                self.assertEqual(run.returncode, 2)
                self.assertRegex(run.stderr, r"^usage: \S+ \[--port N\] \[--https\] \[--build DIR\]\n$")


if __name__ == "__main__":
    RUN_SH = os.path.abspath(sys.argv.pop(1))
    BUILD = os.path.abspath(sys.argv.pop(1))
    with XDesktop(800, 600, window_manager=False) as desk:
        DESK = desk
        unittest.main(verbosity=2)
