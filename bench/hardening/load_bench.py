#!/usr/bin/env python3
"""The headless program under 1,000 connections at once, on a private Xvfb, loopback only.

    bench/hardening/load_bench.py PROGRAM [SECONDS [ramp]]

With "ramp" each connect completes before the next one starts (a few seconds for all);
without, all connects are sent at once and the listen queue of 5 decides how fast they
reach the program.

Opened together: 200 connections waiting on /json, 200 sending their request head one byte
a second (slow headers), 200 that never send, 400 keep-alive viewers sending a /mouse a
second. Meanwhile one probe measures /mouse round trips (ten a second) and another /img
round trips (an /img needs a change on the desktop and a /json that names the image, so a
test window is repainted for each).
Reported: how many connections of each kind were still open at 5 s steps (and how many
descriptors the program held), when the silent
and the trickling ones were closed (seconds after their first byte or their connect), the
probe's p50/p99 and the program's resident memory over the run.
"""

import os
import re
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from xdesktop import XDesktop  # noqa: E402

# QV_LOAD_SCALE=0 gives the quiet baseline of the probes.
_SCALE = float(os.environ.get("QV_LOAD_SCALE", "1"))
KINDS = {k: int(n * _SCALE) for k, n in
         {"json": 200, "trickle": 200, "silent": 200, "viewer": 400}.items()}
TRICKLE = b"GET /mouse?x=1&y=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


class Conn:
    def __init__(self, kind, port, ramp):
        self.kind = kind
        self.sock = socket.socket()
        if ramp:
            # The listen queue holds 5: give the program time to take each handful.
            self.sock.settimeout(30)
            self.sock.connect(("127.0.0.1", port))
            time.sleep(0.002)
        self.sock.setblocking(False)
        if not ramp:
            self.sock.connect_ex(("127.0.0.1", port))
        self.opened = time.monotonic()
        self.first_byte = None
        self.closed = None
        self.sent = 0
        self.next_send = self.opened
        self.answers = 0


class Client:
    """One keep-alive connection of a probe; reconnects after the 100th request."""

    def __init__(self, port):
        self.port = port
        self._open()

    def _open(self):
        self.s = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        self.f = self.s.makefile("rb")

    def get(self, path):
        t = time.monotonic()
        try:
            self.s.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path.encode())
            length, last = 0, False
            while True:
                line = self.f.readline()
                if not line:
                    raise ConnectionError("closed unanswered")
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
                last = last or line.lower() == b"connection: close\r\n"
                if line == b"\r\n":
                    break
            body = self.f.read(length)
        except (OSError, ConnectionError):
            self.close()
            self._open()
            raise
        took = time.monotonic() - t
        if last:  # the 100th request of a connection is its last
            self.close()
            self._open()
        return took, body

    def close(self):
        self.f.close()
        self.s.close()


def mouse_probe(port, results, stop):
    """/mouse round trips, ten a second."""
    c = Client(port)
    while not stop.is_set():
        try:
            results["mouse"].append(c.get("/mouse?x=5&y=5&btn=0&action=move")[0])
        except (OSError, ConnectionError) as e:
            results["errors"].append("mouse " + repr(e))
        time.sleep(0.1)
    c.close()


def img_probe(port, win, results, stop):
    """A change, the /json that reports it, and its /img fetches. A change goes to whichever
    waiting /json found it, so this /json may wait until the idle limit closes it."""
    c = Client(port)
    c.get("/?embedimg=false&png=true")
    colour = 0
    while not stop.is_set():
        colour = (colour + 0x101010) & 0xFFFFFF
        win.do("fill w 0 0 40 40 %06x" % colour)
        try:
            _, doc = c.get("/json")
            results["json"] += 1
            for img in re.findall(rb"/img\?id=[^\"']+", doc):
                results["img"].append(c.get(img.decode())[0])
        except (OSError, ConnectionError) as e:
            results["json waits cut"] += 1
        time.sleep(0.1)
    c.close()


def main():
    program = os.path.abspath(sys.argv[1])
    # The test window program of the same build.
    os.environ.setdefault("QV_TEST_WINDOW", os.path.join(os.path.dirname(program), "qv-test-window"))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 40
    ramp = len(sys.argv) > 3 and sys.argv[3] == "ramp"
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
    with XDesktop(1024, 768, window_manager=False) as desk, \
            tempfile.TemporaryDirectory(prefix="qv-load-") as folder:
        win = desk.test_window()
        win.open("w", 20, 20, 300, 200, "202020")
        port = free_port()
        settings = os.path.join(folder, "quorvel-server.ini")
        with open(settings, "w") as f:
            f.write("[Data]\nPort=%d\n" % port)

        def limits():
            resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))

        proc = subprocess.Popen([program, "--headless", "--settings", settings],
                                env=dict(os.environ, DISPLAY=desk.display,
                                         XDG_CONFIG_HOME=folder),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, preexec_fn=limits)
        while not proc.stderr.readline().startswith("Listening on port"):
            if proc.poll() is not None:
                sys.exit("the program did not start")
        threading.Thread(target=proc.stderr.read, daemon=True).start()
        rss_start = rss_kb(proc.pid)

        results = {"mouse": [], "img": [], "errors": [], "json": 0, "json waits cut": 0}
        stop = threading.Event()
        opening = time.monotonic()
        conns = [Conn(kind, port, ramp) for kind, n in KINDS.items() for _ in range(n)]
        opening = time.monotonic() - opening
        sel = selectors.DefaultSelector()
        for c in conns:
            sel.register(c.sock, selectors.EVENT_READ, c)
        probes = [threading.Thread(target=mouse_probe, args=(port, results, stop)),
                  threading.Thread(target=img_probe, args=(port, win, results, stop))]
        for t in probes:
            t.start()

        start = time.monotonic()
        rss = []
        steps = []
        next_step = start
        while time.monotonic() - start < seconds:
            now = time.monotonic()
            for c in conns:
                if c.closed is not None:
                    continue
                try:
                    if c.kind == "json" and c.sent == 0:
                        c.sock.send(b"GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                        c.sent, c.first_byte = 1, now
                    elif c.kind == "trickle" and now >= c.next_send and c.sent < len(TRICKLE) - 1:
                        c.sock.send(TRICKLE[c.sent:c.sent + 1])
                        c.first_byte = c.first_byte or now
                        c.sent += 1
                        c.next_send = now + 1.0
                    elif c.kind == "viewer" and now >= c.next_send:
                        c.sock.send(b"GET /mouse?x=2&y=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                        c.first_byte = c.first_byte or now
                        c.next_send = now + 1.0
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    c.closed = now
            for key, _ in sel.select(timeout=0.05):
                c = key.data
                try:
                    data = c.sock.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                c.answers += data.count(b" 200 OK\r\n")
                if not data:
                    c.closed = time.monotonic()
                    sel.unregister(c.sock)
                    c.sock.close()
            if now >= next_step:
                rss.append(rss_kb(proc.pid))
                open_now = {k: sum(1 for c in conns if c.kind == k and c.closed is None)
                            for k in KINDS}
                fds = len(os.listdir("/proc/%d/fd" % proc.pid))
                steps.append((round(now - start), open_now, fds))
                next_step += 5
        stop.set()
        for t in probes:
            t.join()
        alive = proc.poll() is None
        proc.send_signal(signal.SIGTERM)
        proc.wait(30)
        for c in conns:
            if c.closed is None:
                c.sock.close()

    print("connections: %s, %s, run %.0f s, program alive to the end: %s"
          % (KINDS, "each connect completed before the next" if ramp else "all connects at once",
             seconds, alive))
    print("  opening the connections took %.1f s" % opening)
    print("  (open: as the clients see it; a connection still in the listen queue counts as")
    print("  open here but is no descriptor of the program)")
    for t, open_now, fds in steps:
        print("  t=%3d s open: %s  program descriptors: %d" % (t, open_now, fds))
    for kind in KINDS:
        closed = [c.closed - (c.first_byte or c.opened) for c in conns
                  if c.kind == kind and c.closed is not None]
        if closed:
            print("  %-8s closed %3d, after %.1f .. %.1f s (from first byte, or connect)"
                  % (kind, len(closed), min(closed), max(closed)))
        else:
            print("  %-8s closed   0" % kind)
    served = [c.answers for c in conns if c.kind == "viewer"] or [0]
    print("  viewers answered at all: %d of %d, answers per viewer %d .. %d (one asked a second)"
          % (sum(1 for a in served if a), len(served), min(served), max(served)))
    for name in ("mouse", "img"):
        v = results[name]
        print("  /%-5s %4d round trips  p50 %.1f ms  p99 %.1f ms  max %.1f ms"
              % (name, len(v), 1000 * percentile(v, 50), 1000 * percentile(v, 99),
                 1000 * max(v) if v else float("nan")))
    print("  /json answered to the image probe: %d, its waits cut by the idle limit: %d"
          % (results["json"], results["json waits cut"]))
    print("  /mouse probe errors: %d %s" % (len(results["errors"]), results["errors"][:3]))
    print("  resident memory: start %d kB, peak %d kB, end %d kB"
          % (rss_start, max(rss), rss[-1]))


if __name__ == "__main__":
    main()
