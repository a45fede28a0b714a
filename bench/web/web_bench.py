#!/usr/bin/env python3
"""Whole-program benchmarks of the HTTP server (the engine in qv-web-test-server).

    bench/web/web_bench.py idle        CPU with one /json waiting on a still 1920x1080 X desktop
                                       with 8 windows, against 10 x the time of one pass
    bench/web/web_bench.py latency     200 connections, 100 of them waiting on /json:
                                       /mouse p50/p99 over the other 100, nothing lost
    bench/web/web_bench.py throughput  requests/s of /mouse and /img on 1 and 32 keep-alive
                                       connections (wrk)
    bench/web/web_bench.py all

The test server is taken from QV_WEB_TEST_SERVER or the newest build-*/bin of the tree.
"""

import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TREE, "tests", "web"))
sys.path.insert(0, os.path.join(TREE, "tests", "support"))

from webtest import RawConnection, TestServer  # noqa: E402


def newest(name):
    found = sorted(glob.glob(os.path.join(TREE, "build*", "bin", name)), key=os.path.getmtime)
    if not found:
        sys.exit(f"{name} not built")
    return found[-1]


os.environ.setdefault("QV_WEB_TEST_SERVER", newest("qv-web-test-server"))
os.environ.setdefault("QV_TEST_WINDOW", newest("qv-test-window"))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Waiter(threading.Thread):
    """Keeps one /json request waiting, sending a new one whenever the idle limit closes it."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.running = True
        self.answers = 0

    def run(self):
        while self.running:
            c = RawConnection(self.port, timeout=30)
            c.send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            try:
                c.read_response()
                self.answers += 1
            except Exception:
                pass
            c.close()


def bench_idle(seconds=20):
    from xdesktop import XDesktop
    doc = tempfile.mkdtemp()
    with XDesktop(1920, 1080) as desk:
        win = desk.test_window()
        for i in range(8):
            win.open(f"w{i}", 60 + 150 * i, 40 + 90 * i, 640, 480, "%02x%02x%02x" % (
                30 * i, 200 - 20 * i, 90))
            win.do(f"gradient w{i}")
            win.do(f"text w{i} 20 40 window number {i}")
        server = TestServer(doc, x11_env=desk.env)
        c = RawConnection(server.port)
        c.get("/json?reset")
        c.close()
        pass_us = float(server.command("passes 50").split()[1])
        waiter = Waiter(server.port)
        waiter.start()
        time.sleep(1)
        start_cpu, start = cpu_seconds(server.proc.pid), time.monotonic()
        time.sleep(seconds)
        used = (cpu_seconds(server.proc.pid) - start_cpu) / (time.monotonic() - start)
        waiter.running = False
        server.close()
    shutil.rmtree(doc)
    budget = 10 * pass_us / 1e6 + 0.005
    print(f"idle: one pass {pass_us / 1000:.2f} ms; 10 passes/s = {1000 * pass_us / 1e6:.2f}% "
          f"of a core; measured {100 * used:.2f}% of a core over {seconds} s "
          f"(budget {100 * budget:.2f}%); waits answered meanwhile: {waiter.answers}")


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def bench_latency(requests=5000):
    doc = tempfile.mkdtemp()
    server = TestServer(doc)
    win = server.window(0, 0, 1920, 1080)
    server.fill(win, 0, 0, 1920, 1080, "336699")
    c = RawConnection(server.port)
    c.get("/json?reset")
    c.close()
    waiting = []
    for _ in range(100):
        w = RawConnection(server.port)
        w.send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        waiting.append(w)
    others = [RawConnection(server.port) for _ in range(100)]
    server.mouse_events()
    times = []
    start = time.monotonic()
    for i in range(requests):
        c = others[i % len(others)]
        t0 = time.perf_counter()
        r = c.get(f"/mouse?x={i % 1920}&y={i % 1080}", headers=[("Connection", "keep-alive")])
        times.append(time.perf_counter() - t0)
        assert r.status == 200
        if time.monotonic() - start > 8:  # stay inside the idle limit of the waiters
            break
    sent = len(times)
    events = len(server.mouse_events())
    for w in waiting + others:
        w.close()
    time.sleep(0.3)
    alive = RawConnection(server.port).get("/mouse").status
    server.close()
    shutil.rmtree(doc)
    print(f"latency: {sent} /mouse over 100 connections while 100 wait on /json: "
          f"p50 {1000 * percentile(times, 50):.3f} ms, p99 {1000 * percentile(times, 99):.3f} ms;"
          f" mouse events {events} of {sent}; served after closing all: {alive}")


IMG_LUA = """
counter = 0
base = tonumber(os.getenv("QV_IMG_BASE") or "0")
request = function()
  counter = counter + 1
  return wrk.format("GET", "/img?id=b" .. (base + prefix + counter))
end
setup = function(thread)
  threads = (threads or 0) + 1
  thread:set("prefix", (threads - 1) * 1000000)
end
"""


def wrk(port, path, connections, seconds, script=None):
    threads = 1 if connections == 1 else 2
    cmd = ["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s"]
    if script:
        cmd += ["-s", script]
    out = subprocess.run(cmd + [f"http://127.0.0.1:{port}{path}"], capture_output=True,
                         text=True, timeout=seconds + 30).stdout
    rps = [line.split()[1] for line in out.splitlines() if line.startswith("Requests/sec")]
    non2xx = [line.split()[-1] for line in out.splitlines() if "Non-2xx" in line]
    total = [line.split()[0] for line in out.splitlines() if " requests in " in line]
    note = ""
    if non2xx and total:
        note = f"{non2xx[0]} of {total[0]} answered 404: the prepared images ran out"
    return rps[0] if rps else "?", note


# The cache sums its bytes at every insertion, so filling it is quadratic: keep it small.
IMAGES = 30000


def bench_throughput(seconds=3):
    doc = tempfile.mkdtemp()
    script = os.path.join(doc, "img.lua")
    with open(script, "w") as f:
        f.write(IMG_LUA)
    server = TestServer(doc)
    for connections in (1, 32):
        rps, bad = wrk(server.port, "/mouse", connections, seconds)
        server.mouse_events()
        print(f"throughput: /mouse on {connections} keep-alive connection(s): {rps} requests/s"
              + (f" ({bad})" if bad else ""))
    for round, connections in enumerate((1, 32)):
        # Every request fetches an image of its own (an image leaves the cache when fetched):
        # ids b1.. for the first wrk thread, b1000001.. for the second.
        base = round * 2000000
        os.environ["QV_IMG_BASE"] = str(base)
        for first in (base + 1, base + 1000001):
            server.command(f"cacheimages {first} {IMAGES} 500", timeout=300)
        rps, bad = wrk(server.port, "/img", connections, 1, script)
        print(f"throughput: /img (500-byte png) on {connections} keep-alive connection(s): "
              f"{rps} requests/s" + (f" ({bad})" if bad else ""))
    server.close()
    shutil.rmtree(doc)


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "all"
    if what in ("idle", "all"):
        bench_idle()
    if what in ("latency", "all"):
        bench_latency()
    if what in ("throughput", "all"):
        bench_throughput()
