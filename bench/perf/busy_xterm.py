#!/usr/bin/env python3
"""The busy xterm of the shared harness's scene, followed by one long-polling client: how
many answers a second, how many parts each carries and how many of those were never sent
before (the parts that had to be encoded), and the server's CPU.

  bench/perf/busy_xterm.py BUILD_BIN_DIR [--seconds 10] [--cpus 0,1] [--harness DIR]

The scene (Xvfb on a free display number, openbox, two xterms, xclock) comes from the
harness's scene.sh; xterm B prints a line every ~20 ms while /json is polled back to back
with Accept-Encoding: gzip, deflate, as a browser does."""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import time
import zlib

import headless_server


def free_display():
    for n in range(400, 600):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise SystemExit("no free display number")


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--seconds", type=int, default=10)
    ap.add_argument("--cpus", default="0,1")
    ap.add_argument("--harness", default=os.path.join(here, "..", "..", "..", "shared", "bench"))
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="qv-busy-bench-")
    state = os.path.join(work, "scene")
    scene = os.path.join(os.path.abspath(a.harness), "scene.sh")
    display = str(free_display())
    subprocess.run([scene, "start", display, state], check=True, stdout=subprocess.DEVNULL)
    server = None
    try:
        server, port = headless_server.start(a.bin, work, a.cpus,
                                             dict(os.environ, DISPLAY=":" + display))
        c, headers = headless_server.open_viewer(port)
        c.request("GET", "/json?reset", headers=headers)
        c.getresponse().read()
        fifo = os.open(os.path.join(state, "xterm-b.fifo"), os.O_WRONLY | os.O_NONBLOCK)
        os.write(fifo, b"busy %d\n" % (a.seconds + 1))
        os.close(fifo)
        time.sleep(0.2)

        answers = parts = new = size = 0
        seen = set()
        start, cpu_start = time.time(), cpu_seconds(server.pid)
        while time.time() - start < a.seconds:
            c.request("GET", "/json", headers=headers)
            r = c.getresponse()
            body = r.read()
            if r.getheader("Content-Encoding") == "deflate":
                body = zlib.decompress(body, -15)
            elif r.getheader("Content-Encoding") == "gzip":
                body = zlib.decompress(body, 31)
            answers += 1
            size += len(body)
            for image in re.findall(rb'base64,([^"]*)', body):
                parts += 1
                if image not in seen:
                    seen.add(image)
                    new += 1
        elapsed, cpu = time.time() - start, cpu_seconds(server.pid) - cpu_start
        print("busy xterm, server on cpus %s: %.1f answers/s, %.0f%% of a core, %.1f parts and"
              " %.2f new parts per answer, %d bytes per answer (before content coding)"
              % (a.cpus, answers / elapsed, 100 * cpu / elapsed, parts / answers, new / answers,
                 size // answers))
    finally:
        if server and server.poll() is None:
            server.terminate()
            server.wait(5)
        subprocess.run([scene, "stop", state], stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
