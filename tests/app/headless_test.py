"""The headless program on a real Xvfb desktop: status lines on standard error, the exit
status of a failed start, the settings saved after a start attempt and at a signal, the
warning for authentication None, and the plain message for a port below 1024.

    python3 headless_test.py PROGRAM
"""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402

PROGRAM = None
DESK = None


def free_port():
    with socket.socket() as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


def read_ini(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Headless:
    """One run of the program with a settings file of its own."""

    def __init__(self, folder, settings, env=None, user=None):
        self.settings = os.path.join(folder, "quorvel-server.ini")
        if settings is not None:
            with open(self.settings, "w", encoding="utf-8") as f:
                f.write(settings)
        full_env = dict(os.environ, DISPLAY=DESK.display, XDG_CONFIG_HOME=folder)
        full_env.update(env or {})
        argv = [PROGRAM, "--headless", "--settings", self.settings]
        if user is not None:
            argv = ["setpriv", "--reuid", str(user), "--regid", str(user), "--clear-groups",
                    "--"] + argv
        self.proc = subprocess.Popen(argv, env=full_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.lines = []

    def read_line(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.proc.stderr.readline()
            if line:
                self.lines.append(line.rstrip("\n"))
                return self.lines[-1]
            if self.proc.poll() is not None:
                return None
        return None

    def wait_for(self, prefix):
        while True:
            line = self.read_line()
            if line is None or line.startswith(prefix):
                return line

    def finish(self, timeout=15):
        _, err = self.proc.communicate(timeout=timeout)
        self.lines += [l for l in err.splitlines() if l]
        return self.proc.returncode

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        return self.finish()


class HeadlessTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qv-headless-")
        os.chmod(self.folder, 0o755)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            if run.proc.poll() is None:
                run.proc.kill()
                run.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, settings, **kw):
        run = Headless(self.folder, settings, **kw)
        self.runs.append(run)
        return run

    def test_help(self):
        out = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(out.returncode, 0)
        self.assertIn("--headless", out.stdout)
        self.assertIn("--settings", out.stdout)

    def test_version_and_unknown_options_open_nothing(self):
        env = dict(os.environ, DISPLAY=DESK.display, XDG_CONFIG_HOME=self.folder)
        settings = os.path.join(self.folder, "quorvel-server.ini")
        cases = [
            (["--version"], 0, r"^quorvel-server \d+\.\d+\.\d+\n$", ""),
            (["--headless", "--version"], 0, r"^quorvel-server \d+\.\d+\.\d+\n$", ""),
            (["--bogus"], 2, "^$", "unknown option --bogus\nUsage: "),
            (["--headless", "--bogus"], 2, "^$", "unknown option --bogus\nUsage: "),
            (["-display", DESK.display, "extra"], 2, "^$", "unexpected argument extra\nUsage: "),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                # Without the checks, the window mode would open the dialog and never end.
                run = subprocess.run([PROGRAM] + args + ["--settings", settings], env=env,
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     timeout=10)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertRegex(run.stdout, out)
                self.assertIn(err, run.stderr)
                self.assertFalse(os.path.exists(settings))

    def test_serves_warns_and_saves_at_signal(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                port = free_port()
                run = self.start("[Data]\nPort= %d \nUser=bob\n" % port)
                self.assertEqual(run.read_line(), "Listening on port %d" % port)
                warning = run.read_line()
                self.assertTrue(warning.startswith("Warning: authentication is None"), warning)
                self.assertIn(str(port), warning)
                with urllib.request.urlopen("http://127.0.0.1:%d/" % port, timeout=10) as answer:
                    self.assertEqual(answer.status, 200)
                self.assertEqual(run.stop(sig), 0)
                self.assertEqual(read_ini(run.settings),
                                 "[Data]\nPort=%d\nUser=bob\nPassword=\n"
                                 "Authentication=None\nAutoStart=0\nHttps=0\n" % port)

    def test_port_zero_names_the_port_bound(self):
        run = self.start("[Data]\nPort=0\n")
        status = run.read_line()
        self.assertRegex(status, r"^Listening on port [1-9][0-9]*$")
        port = int(status.rsplit(" ", 1)[1])
        warning = run.read_line()
        self.assertIn("reach port %d " % port, warning)
        with urllib.request.urlopen("http://127.0.0.1:%d/" % port, timeout=10) as answer:
            self.assertEqual(answer.status, 200)
        self.assertEqual(run.stop(), 0)
        # The file keeps the text the start applied.
        self.assertIn("Port=0\n", read_ini(run.settings))

    def test_digest_has_no_warning(self):
        port = free_port()
        run = self.start("[Data]\nPort=%d\nAuthentication=Digest\nPassword=pw\n" % port)
        self.assertEqual(run.read_line(), "Listening on port %d" % port)
        self.assertEqual(run.stop(), 0)
        self.assertEqual([l for l in run.lines if l.startswith("Warning")], [])
        text = read_ini(run.settings)
        self.assertIn("Authentication=Digest\n", text)
        self.assertNotIn("Password=pw\n", text)

    def test_clipboard_setting(self):
        cases = [
            ("", None, "Both"),
            ("Clipboard=tobrowser\n", None, "ToBrowser"),
            ("Clipboard=None\n", None, None),
            # A word that means nothing shares nothing, and says so.
            ("Clipboard=Off\n", "Warning: Clipboard=Off is not Both, ToDesktop, ToBrowser or None: "
             "the clipboard is not shared", None),
        ]
        for line, warning, mode in cases:
            with self.subTest(line=line):
                port = free_port()
                run = self.start("[Data]\nPort=%d\nAuthentication=Digest\nUser=u\nPassword=p\n%s"
                                 % (port, line))
                if warning:
                    self.assertEqual(run.read_line(), warning)
                self.assertEqual(run.read_line(), "Listening on port %d" % port)
                passwords = urllib.request.HTTPPasswordMgrWithDefaultRealm()
                passwords.add_password(None, "http://127.0.0.1:%d/" % port, "u", "p")
                opener = urllib.request.build_opener(
                    urllib.request.HTTPDigestAuthHandler(passwords))
                try:
                    with opener.open("http://127.0.0.1:%d/clipboard" % port, timeout=10) as a:
                        got = a.headers["X-Clipboard-Mode"]
                except urllib.error.HTTPError as e:
                    self.assertEqual(e.code, 404)
                    got = None
                self.assertEqual(got, mode)
                self.assertEqual(run.stop(), 0)
                # The key is the administrator's: a save leaves it as it was.
                if line:
                    self.assertIn(line, read_ini(run.settings))

    def test_port_in_use(self):
        with socket.socket() as other:
            other.bind(("0.0.0.0", 0))
            other.listen(1)
            port = other.getsockname()[1]
            content = "[Data]\nPort=%d\nUser=x\n" % port
            run = self.start(content)
            self.assertEqual(run.finish(), 1)
            self.assertEqual(run.lines,
                             ["**** Port %d already used by another application ****" % port])
            self.assertEqual(read_ini(run.settings), content)

    def test_port_that_is_no_number(self):
        run = self.start("[Data]\nPort=http\n")
        self.assertEqual(run.finish(), 1)
        self.assertEqual(len(run.lines), 1)
        self.assertTrue(run.lines[0].startswith("**** ") and run.lines[0].endswith(" ****"))
        self.assertIn("Port=http\n", read_ini(run.settings))

    def test_port_below_1024_says_so(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the program as an unprivileged user")
        nobody = pwd.getpwnam("nobody").pw_uid
        reachable = subprocess.run(["setpriv", "--reuid", str(nobody), "--regid", str(nobody),
                                    "--clear-groups", "--", "test", "-x", PROGRAM], timeout=10)
        if reachable.returncode != 0:
            self.skipTest("the program lies where an unprivileged user cannot run it")
        os.chown(self.folder, nobody, nobody)
        run = self.start(None, user=nobody)
        self.assertEqual(run.finish(), 1)
        self.assertEqual(len(run.lines), 1, run.lines)
        self.assertIn("1024", run.lines[0])
        self.assertIn("8080", run.lines[0])
        self.assertIn("Port=80\n", read_ini(run.settings))

    def test_bad_test_periods_stop_the_program_first(self):
        run = self.start(None, env={"QV_TEST_PERIODS": "keep-alive=1000,bogus=5"})
        self.assertEqual(run.finish(), 1)
        self.assertEqual(run.lines, [
            "quorvel-server: EPeriodsError: QV_TEST_PERIODS: unknown period 'bogus' (known: "
            "keep-alive, head-deadline, idle-sweep, json-wait, nonce-lifetime, "
            "handshake-deadline, lockout-window, lockout-first, lockout-max, clipboard-wait, "
            "status-line, viewer-lifetime, stream-write, stream-heal, lockout-threshold)"])
        self.assertFalse(os.path.exists(run.settings))  # nothing was written

    def test_no_display(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        out = subprocess.run([PROGRAM, "--headless", "--settings",
                              os.path.join(self.folder, "s.ini")], env=env, capture_output=True,
                             text=True, timeout=15)
        self.assertEqual(out.returncode, 1)
        self.assertIn("EPlatformError: Cannot open display: DISPLAY is not set", out.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    with XDesktop(1024, 768) as desk:
        DESK = desk
        unittest.main(verbosity=2)
