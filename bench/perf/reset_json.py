#!/usr/bin/env python3
"""/json?reset of a full 1920x1080 desktop with PNG parts, timed from the request sent to the
last byte of the answer, the program pinned to two cores, asked as a browser asks (the page
loaded first, its cookie and Accept-Encoding: gzip, deflate sent, so the answer is compressed).

  bench/perf/reset_json.py BUILD_BIN_DIR [--trials N] [--cpus 0,1] [--no-damage] [--warm]

The desktop: the tests' private Xvfb (tests/support/xdesktop.py) with openbox and eight windows of the test window
program tiling the screen 4 x 2, each a smooth gradient with a line of text (what costs PNG
the most). Prints median, p90 and max in ms and the answer's size."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import headless_server

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from xdesktop import XDesktop  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--trials", type=int, default=20)
    ap.add_argument("--cpus", default="0,1")
    ap.add_argument("--no-damage", action="store_true")
    ap.add_argument("--warm", action="store_true",
                    help="leave the windows as they are between trials, so that every part was"
                    " encoded before (what a second viewer's reset costs)")
    a = ap.parse_args()
    procs = []
    work = tempfile.mkdtemp(prefix="qv-reset-bench-")
    desk = XDesktop(1920, 1080)
    try:
        env = dict(desk.env)
        win = desk.test_window(os.path.join(a.bin, "qv-test-window"))

        def cmd(line):
            answer = win.command(line)
            if answer.startswith("error"):
                sys.exit(line + ": " + answer)

        for i in range(8):
            name = "tile%d" % i
            cmd("open %s %d %d 480 540 808080" % (name, (i % 4) * 480, (i // 4) * 540))
            cmd("gradient " + name)
            cmd("text %s 20 40 window %d" % (name, i))
        if a.no_damage:
            env["QV_NO_DAMAGE"] = "1"
        server, port = headless_server.start(a.bin, work, a.cpus, env)
        procs.append(server)
        c, headers = headless_server.open_viewer(port)
        times, sizes = [], []
        for trial in range(a.trials + 2):
            if not a.warm:
                # A new line in every window, in a place of its own: no part of this
                # answer was encoded before.
                for i in range(8):
                    cmd("text tile%d 20 %d trial %d" % (i, 70 + 14 * trial, trial))
            start = time.perf_counter()
            c.request("GET", "/json?reset", headers=headers)
            r = c.getresponse()
            body = r.read()
            times.append((time.perf_counter() - start) * 1000)
            sizes.append(len(body))
            if r.status != 200:
                sys.exit("status %d" % r.status)
        times = times[2:]  # the first answers also make the mirrors
        times.sort()
        p90 = times[min(len(times) - 1, int(round(0.9 * (len(times) - 1))))]
        print("/json?reset png=true 1920x1080, %s, cpus %s%s: median %.1f ms, p90 %.1f ms, max %.1f ms,"
              " %d bytes, %d trials" % ("warm" if a.warm else "cold", a.cpus, " (QV_NO_DAMAGE=1)" if a.no_damage else "",
                                        statistics.median(times), p90, times[-1], sizes[-1],
                                        len(times)))
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        desk.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
