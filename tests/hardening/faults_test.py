"""The headless program under faults, on a private Xvfb, loopback only: the X server killed
under it, descriptors exhausted, oversized or odd requests, heads sent one byte a second, a read-only settings folder, the
Debug folder removed while it runs, a full disk under a dump.

    python3 faults_test.py PROGRAM [unittest arguments]
"""

import os
import pwd
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402

PROGRAM = None


def free_port():
    with socket.socket() as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


class Program:
    """One headless run with a settings file of its own; stderr is collected as it comes."""

    def __init__(self, display, folder, program=None, nofile=None, user=None, periods=None,
                 settings="", args=(), env=None):
        """periods: the server's periods to shorten, as QV_TEST_PERIODS takes them; settings:
        more lines of the settings file; args: more arguments; env: more variables."""
        self.port = free_port()
        self.settings = os.path.join(folder, "quorvel-server.ini")
        with open(self.settings, "w") as f:
            f.write("[Data]\nPort=%d\n%s" % (self.port, settings))
        argv = [program or PROGRAM, "--headless", "--settings", self.settings] + list(args)
        if user is not None:
            argv = ["setpriv", "--reuid", str(user), "--regid", str(user), "--clear-groups",
                    "--"] + argv

        def limits():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))

        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=folder, **(env or {}))
        if periods:
            env["QV_TEST_PERIODS"] = periods
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, preexec_fn=limits)
        self.lines = []
        self.listening = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if not self.listening.wait(30):
            self.stop()
            raise RuntimeError("the program did not start listening: %s" % self.lines)

    def _read(self):
        for line in self.proc.stderr:
            self.lines.append(line.rstrip("\n"))
            if line.startswith("Listening on port"):
                self.listening.set()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._reader.join(5)
        self.proc.stderr.close()
        return self.proc.returncode

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def connect(self, timeout=10):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        return s

    def request(self, path, timeout=10):
        """One GET on a new connection: the status code, or None when closed unanswered."""
        with self.connect(timeout) as s:
            s.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
                      % path.encode())
            data = read_all(s)
        return status_of(data)


def read_all(s):
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except (ConnectionResetError, socket.timeout):
        pass
    return data


def status_of(data):
    if not data.startswith(b"HTTP/"):
        return None
    return int(data.split(b" ", 2)[1])


def wait_until(cond, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


class XServerGone(unittest.TestCase):
    def check_gone(self, busy):
        desk = XDesktop(640, 480, window_manager=busy)
        self.addCleanup(desk.stop)
        stop = threading.Event()
        load = []
        with tempfile.TemporaryDirectory(prefix="qv-xgone-") as folder:
            try:
                if busy:
                    win = desk.test_window()
                    win.open("w", 10, 10, 300, 200, "ff0000")
                    win.do("gradient w")
                prog = Program(desk.display, folder)

                def capture_and_inject():
                    # Full pictures and mouse events while the server goes away.
                    while not stop.is_set():
                        try:
                            with prog.connect(timeout=2) as s:
                                s.sendall(b"GET /json?reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                          b"GET /mouse?x=5&y=5 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                s.recv(65536)
                        except OSError:
                            time.sleep(0.05)

                if busy:
                    load = [threading.Thread(target=capture_and_inject) for _ in range(3)]
                    for t in load:
                        t.start()
                # Waits that see no change (the desktop's background was taken first, or its
                # change was taken).
                if not busy:
                    with prog.connect(timeout=20) as s:
                        s.sendall(b"GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                        read_all(s)
                waits = []
                for _ in range(3):
                    s = prog.connect(timeout=20)
                    s.sendall(b"GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                    waits.append(s)
                time.sleep(1)
                os.remove(prog.settings)  # so the save at the end shows
                # The server alone dies, its clients (window manager, test window) live on.
                desk._server.kill()
            finally:
                desk.stop()
            try:
                prog.proc.wait(20)
            finally:
                stop.set()
                for t in load:
                    t.join()
                code = prog.stop()
            self.assertNotEqual(code, 0)
            self.assertNotIn(code, (-signal.SIGSEGV, -signal.SIGABRT, -signal.SIGKILL))
            self.assertTrue(any("X server" in l and "closed the connection" in l
                                for l in prog.lines), prog.lines)
            for s in waits:
                if not busy:
                    self.assertEqual(read_all(s), b"")  # ended without an answer
                s.close()
            with open(prog.settings) as f:
                self.assertIn("Port=%d" % prog.port, f.read())

    def test_idle_program_says_so_ends_waits_saves_and_fails(self):
        self.check_gone(busy=False)

    def test_busy_program_says_so_saves_and_fails(self):
        self.check_gone(busy=True)


class Requests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = XDesktop(640, 480, window_manager=False)
        # Also when the program does not start: class cleanups run after a failed setUpClass.
        cls.addClassCleanup(cls.desk.stop)
        cls.folder = tempfile.mkdtemp(prefix="qv-requests-")
        cls.prog = Program(cls.desk.display, cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()
        cls.desk.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_unanswered_requests_are_logged_once_a_second(self):
        prefix = "Request GET /json?reset closed without an answer (pass failed): "
        win = self.desk.test_window()
        self.addCleanup(win.quit)
        win.open("w", 10, 10, 120, 80, "336699")
        self.assertEqual(self.prog.request("/?quality=0"), 200)
        try:
            for _ in range(5):
                self.assertIsNone(self.prog.request("/json?reset"))
        finally:
            self.assertEqual(self.prog.request("/?quality=80"), 200)
        self.assertTrue(wait_until(lambda: any(l.startswith(prefix) for l in self.prog.lines),
                                   10), self.prog.lines)
        logged = [l for l in self.prog.lines if l.startswith(prefix)]
        # The kind is named by its class and message; five in a row make far fewer lines.
        self.assertRegex(logged[0], r": E[A-Za-z]+: \S")
        self.assertLess(len(logged), 5, logged)
        self.assertEqual(self.prog.request("/json?reset"), 200)

    def refused_unbuffered(self, head, extra=b""):
        """Sends head (and up to 4 MB of extra); the program must answer 4xx or close."""
        before = self.prog.rss_kb()
        with self.prog.connect() as s:
            sent = 0
            try:
                s.sendall(head)
                chunk = extra[:65536] if extra else b""
                while chunk and sent < 4 * 1024 * 1024:
                    s.sendall(chunk)
                    sent += len(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            data = read_all(s)
        code = status_of(data)
        self.assertTrue(code is None or 400 <= code < 500, data[:200])
        self.assertLess(sent, 4 * 1024 * 1024, "everything was taken in")
        self.assertLess(self.prog.rss_kb() - before, 32 * 1024)
        self.assertEqual(self.prog.request("/mouse?x=1&y=1"), 200)

    def test_oversized_request_line(self):
        self.refused_unbuffered(b"GET /" + b"a" * (200 * 1024), b"a" * (4 * 1024 * 1024))

    def test_oversized_headers(self):
        self.refused_unbuffered(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n",
                                b"X-Fill: " + b"b" * 1000 + b"\r\n" * 1)

    def test_huge_content_length_on_post(self):
        self.refused_unbuffered(b"POST /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                b"Content-Length: 100000000000\r\n\r\n", b"c" * 65536)

    def test_body_on_get_is_taken_and_the_next_request_served(self):
        with self.prog.connect() as s:
            s.sendall(b"GET /mouse?x=2&y=2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello"
                      b"GET /mouse?x=3&y=3 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            data = read_all(s)
        self.assertEqual(data.count(b"HTTP/1.1 200 OK\r\n"), 2, data)


class SlowHeaders(unittest.TestCase):
    """A head sent one byte at a time is cut off by the head deadline (from its first byte,
    checked with the idle sweep), on a fresh connection and after an answered request; the
    program serves others meanwhile. The deadline, the sweep and the byte gap are a tenth of
    the program's (10 s, 5 s, one byte a second)."""

    DEADLINE = 1.0
    SWEEP = 0.5
    GAP = 0.1

    def test_trickled_heads_are_closed(self):
        desk = XDesktop(640, 480, window_manager=False)
        self.addCleanup(desk.stop)
        folder = tempfile.mkdtemp(prefix="qv-slow-")
        prog = Program(desk.display, folder, periods="head-deadline=%d,idle-sweep=%d" % (
            self.DEADLINE * 1000, self.SWEEP * 1000))
        head = b"GET /mouse?x=1&y=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n"
        results = {}

        def trickle(name, first=b""):
            with prog.connect(timeout=5) as s:
                if first:
                    s.sendall(first)
                    status_of(s.recv(65536))
                start = time.monotonic()
                try:
                    for i in range(len(head)):
                        s.sendall(head[i:i + 1])
                        s.settimeout(self.GAP)
                        try:
                            if s.recv(65536) == b"":
                                break
                        except socket.timeout:
                            pass
                except (BrokenPipeError, ConnectionResetError):
                    pass
                results[name] = time.monotonic() - start

        threads = [threading.Thread(target=trickle, args=("fresh",)),
                   threading.Thread(target=trickle, args=(
                       "after an answer", b"GET /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))]
        try:
            for t in threads:
                t.start()
            time.sleep(0.3 * self.DEADLINE)
            self.assertEqual(prog.request("/mouse?x=2&y=2"), 200)
            for t in threads:
                t.join(60)
        finally:
            prog.stop()
            desk.stop()
            shutil.rmtree(folder, ignore_errors=True)
        for name, took in results.items():
            # The whole head takes more than six seconds; it is cut one deadline to one
            # deadline and a sweep after its first byte.
            self.assertGreaterEqual(took, self.DEADLINE - 0.01, name)
            self.assertLess(took, self.DEADLINE + self.SWEEP + 0.5, name)
        self.assertEqual(len(results), 2)


class Descriptors(unittest.TestCase):
    def test_exhausted_descriptors_neither_crash_nor_spin(self):
        desk = XDesktop(640, 480, window_manager=False)
        self.addCleanup(desk.stop)
        folder = tempfile.mkdtemp(prefix="qv-nofile-")
        prog = Program(desk.display, folder, nofile=128)
        clients = []
        try:
            for _ in range(200):
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", prog.port))
                clients.append(s)
            time.sleep(1)
            cpu = prog.cpu_seconds()
            time.sleep(3)
            self.assertIsNone(prog.proc.poll(), prog.lines)
            # Retrying accept in a loop would burn the whole three seconds.
            self.assertLess(prog.cpu_seconds() - cpu, 1.5)
            for s in clients:
                s.close()
            clients = []
            self.assertTrue(wait_until(lambda: self._serves(prog), 30), prog.lines)
        finally:
            for s in clients:
                s.close()
            prog.stop()
            desk.stop()
            shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def _serves(prog):
        try:
            return prog.request("/mouse?x=1&y=1", timeout=2) == 200
        except OSError:
            return False


class Files(unittest.TestCase):
    def test_read_only_settings_folder(self):
        nobody = pwd.getpwnam("nobody").pw_uid
        desk = XDesktop(640, 480, window_manager=False)
        folder = tempfile.mkdtemp(prefix="qv-readonly-")
        try:
            os.chmod(folder, 0o755)
            prog = Program(desk.display, folder, user=nobody)
            os.chmod(prog.settings, 0o644)
            try:
                self.assertTrue(wait_until(lambda: any(l.startswith("Unable to write to ")
                                                       for l in prog.lines), 10), prog.lines)
                self.assertEqual(prog.request("/mouse?x=1&y=1"), 200)
            finally:
                code = prog.stop()
            self.assertEqual(code, 0)  # the save at exit is silent
        finally:
            desk.stop()
            shutil.rmtree(folder, ignore_errors=True)

    def _copy_program(self, folder):
        """The program and its pages in a folder of their own, where its Debug folder lives."""
        here = os.path.dirname(PROGRAM)
        for name in os.listdir(here):
            if name == os.path.basename(PROGRAM) or name.endswith((".htm", ".js", ".css")):
                shutil.copy2(os.path.join(here, name), folder)
        return os.path.join(folder, os.path.basename(PROGRAM))

    def _json(self, prog, path="/json", timeout=15):
        with prog.connect(timeout) as s:
            s.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path.encode())
            return status_of(read_all(s))

    def test_debug_folder_removed_and_disk_full(self):
        desk = XDesktop(640, 480, window_manager=False)
        folder = tempfile.mkdtemp(prefix="qv-debug-")
        try:
            program = self._copy_program(folder)
            debug = os.path.join(folder, "Debug")
            os.mkdir(debug)
            win = desk.test_window()
            win.open("w", 10, 10, 120, 80, "336699")
            prog = Program(desk.display, folder, program=program)
            try:
                self.assertEqual(self._json(prog, "/json?reset"), 200)
                self.assertTrue(any(n.endswith("_json.js") for n in os.listdir(debug)))
                # A full disk under the next dumps: that request ends unanswered, nothing else.
                for n in range(2, 6):
                    os.symlink("/dev/full", os.path.join(debug, "%03d_json.js" % n))
                win.do("fill w 0 0 20 20 ff0000")
                self.assertIsNone(self._json(prog))
                # The operator learns why.
                self.assertTrue(wait_until(lambda: any(
                    l.startswith("Request GET /json closed without an answer (pass failed): E")
                    for l in prog.lines), 10), prog.lines)
                self.assertEqual(prog.request("/mouse?x=1&y=1"), 200)
                # The folder goes away: documents are served again, nothing is dumped.
                shutil.rmtree(debug)
                win.do("fill w 0 0 20 20 00ff00")
                self.assertEqual(self._json(prog), 200)
                self.assertFalse(os.path.exists(debug))
                self.assertIsNone(prog.proc.poll())
            finally:
                code = prog.stop()
            self.assertEqual(code, 0)
        finally:
            desk.stop()
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
