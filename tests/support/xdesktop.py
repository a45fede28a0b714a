"""Private X desktops for Python tests.

XDesktop starts Xvfb on a display number that Xvfb picks itself (-displayfd, so a display
someone else uses is never touched), optionally openbox, and any X clients a test needs; all
of them are stopped by PID, clients first. TestWindow drives one qv-test-window process.

    with XDesktop(1280, 800) as desk:
        win = desk.test_window()
        xid = win.open("a", 10, 10, 200, 100, "ff0000")
        win.do("fill a 0 0 10 10 00ff00")

The program qv-test-window is the argument `program`, else the one the environment
variable QV_TEST_WINDOW names (each test's CMakeLists.txt passes it from the build).
"""

import os
import queue
import select
import subprocess
import threading
import time

_EVENT_WORDS = ("button", "motion", "key")


def find_test_window_program():
    path = os.environ.get("QV_TEST_WINDOW")
    if not path:
        raise FileNotFoundError("QV_TEST_WINDOW is not set: it names the qv-test-window "
                                "program of the build (CTest sets it)")
    if not os.access(path, os.X_OK):
        raise FileNotFoundError("QV_TEST_WINDOW names no program: " + path)
    return path


def stop_process(proc, grace=3.0):
    """Ends proc: SIGTERM, and SIGKILL when it is still there after grace seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class XDesktop:
    """Xvfb (and openbox unless window_manager is False) on a free display."""

    def __init__(self, width=1280, height=800, window_manager=True):
        self.width = width
        self.height = height
        self._clients = []
        self._wm = None
        read_fd, write_fd = os.pipe()
        try:
            self._server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 30
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([read_fd], [], [], deadline - time.monotonic())
                if not ready:
                    break
                c = os.read(read_fd, 1)
                if not c or c == b"\n":
                    break
                number += c
        finally:
            os.close(read_fd)
        if not number:
            stop_process(self._server)
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode()
        self.env = dict(os.environ, DISPLAY=self.display)
        if window_manager:
            # Whatever fails from here on, nothing started here is left running.
            try:
                self._wm = subprocess.Popen(["openbox"], env=self.env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                if not self._wait(self._window_manager_ready, 15):
                    raise RuntimeError("openbox did not claim the screen")
                self._probe_window_manager()
            except BaseException:
                self.stop()
                raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    @staticmethod
    def _wait(cond, timeout):
        deadline = time.monotonic() + timeout
        while not cond():
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)
        return True

    def _window_manager_ready(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True).stdout
        if "window id #" not in out:
            return False
        check = out.split("#")[-1].strip()
        own = subprocess.run(["xprop", "-id", check, "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True).stdout
        return own.split("#")[-1].strip() == check

    def _probe_window_manager(self):
        # A window manager that has just claimed the screen may still drop a map request;
        # once a probe window has been managed (qv-test-window asks again until it is),
        # clients started from now on are managed too.
        probe = TestWindow(self, find_test_window_program())
        try:
            probe.open("probe", 0, 0, 1, 1, "ffffff")
            probe.do("close probe")
        finally:
            probe.quit()

    def start_client(self, argv):
        """Starts an X client on this desktop; it is stopped with the desktop."""
        proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._clients.append(proc)
        return proc

    def stop_client(self, proc):
        stop_process(proc)
        if proc in self._clients:
            self._clients.remove(proc)

    def test_window(self, program=None):
        """Starts a qv-test-window on this desktop; it is stopped with the desktop."""
        win = TestWindow(self, program or find_test_window_program())
        self._clients.append(win.process)
        return win

    def stop(self):
        while self._clients:
            stop_process(self._clients.pop())
        if self._wm is not None:
            stop_process(self._wm)
            self._wm = None
        stop_process(self._server)


class TestWindow:
    """One qv-test-window process: commands, answers and reported input events."""

    def __init__(self, desktop, program):
        self.process = subprocess.Popen([program], env=desktop.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, bufsize=1)
        self._answers = queue.Queue()
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line.split(" ", 1)[0] in _EVENT_WORDS:
                self.events.put(line)
            else:
                self._answers.put(line)

    def command(self, line, timeout=15):
        """Sends one command and returns its answer line."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        try:
            return self._answers.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError("qv-test-window: no answer to " + line) from None

    def do(self, line):
        """A command that must answer done."""
        answer = self.command(line)
        if answer != "done":
            raise RuntimeError("qv-test-window: %s -> %s" % (line, answer))

    def open(self, name, x, y, width, height, colour):
        """Opens a window; returns the XID of the client window."""
        answer = self.command("open %s %d %d %d %d %s" % (name, x, y, width, height, colour))
        words = answer.split()
        if len(words) != 3 or words[0] != "opened" or words[1] != name:
            raise RuntimeError("qv-test-window: open %s -> %s" % (name, answer))
        return int(words[2])

    def frame(self, name):
        """(top-level XID, x, y, width, height) of the window's top-level in root coordinates."""
        words = self.command("frame " + name).split()
        if len(words) != 7 or words[0] != "frame":
            raise RuntimeError("qv-test-window: frame %s -> %s" % (name, " ".join(words)))
        return tuple(int(w) for w in words[2:])

    def next_event(self, timeout=2.0):
        """The next input event line, or None."""
        try:
            return self.events.get(timeout=timeout)
        except queue.Empty:
            return None

    def wait_event(self, prefix, timeout=5.0):
        """The next event line starting with prefix (earlier ones are dropped), or None."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            event = self.next_event(left)
            if event is None or event.startswith(prefix):
                return event

    def quit(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            self.process.wait(5)
        except (BrokenPipeError, OSError, subprocess.TimeoutExpired):
            stop_process(self.process)
