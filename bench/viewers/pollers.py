#!/usr/bin/env python3
"""HTTP viewers with tokens beside the benchmark's Chromium page: each polls /json with a
token of its own and notes every colour it is sent at the centre of the recolour square
(found as the 400x400 client window of the shared harness's scene). Runs until SIGTERM,
then writes {"viewers": N, "colours_seen": [...], "answers": [...]} to OUT.

The tests' strict PNG reader is plain Python and slow: run by the polling threads it made
them fall behind the recolours. Each distinct part is read once, on a thread of its own,
and the polling threads only note which part they were sent.

    pollers.py PORT COUNT DISPLAY OUT
"""

import base64
import hashlib
import http.client
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
import strict_png  # noqa: E402


def square_centre(display):
    """Root coordinates of the recolour square's centre: the 400x400 client window + 200."""
    for _ in range(100):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=display)).stdout
        m = re.search(r"400x400\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", tree)
        if m:
            return int(m.group(1)) + 200, int(m.group(2)) + 200
        time.sleep(0.1)
    sys.exit("no 400x400 window on " + display)


def pixel(png, px, py):
    """The RGB of pixel (px, py) of a PNG, read by the tests' strict reader."""
    width, _, rgb = strict_png.decode(png)
    at = 3 * (py * width + px)
    return tuple(rgb[at:at + 3])


class Colours:
    """The colour at the centre of each distinct part, read once on a thread of its own."""

    def __init__(self):
        self.lock = threading.Lock()
        self.known = {}  # key -> colour, None until read
        self.todo = queue.Queue()
        threading.Thread(target=self.run, daemon=True).start()

    def key(self, png, px, py):
        key = (hashlib.sha1(png).digest(), px, py)
        with self.lock:
            if key not in self.known:
                self.known[key] = None
                self.todo.put((key, png))
        return key

    def run(self):
        while True:
            key, png = self.todo.get()
            colour = pixel(png, key[1], key[2])
            with self.lock:
                self.known[key] = colour
            self.todo.task_done()

    def finish(self):
        """key -> colour, once every part is read."""
        self.todo.join()
        return self.known


def poll(port, token, centre, colours, seen, answers, stop):
    cx, cy = centre
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    while not stop.is_set():
        try:
            conn.request("GET", "/json", headers={"X-Quorvel-Viewer": token})
            body = conn.getresponse().read()
        except (OSError, http.client.HTTPException):
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
            continue
        answers[token] = answers.get(token, 0) + 1
        for w in json.loads(body)["windows"]:
            for img in w.get("imgs", []):
                x, y = w["left"] + img["x"], w["top"] + img["y"]
                if not (x <= cx < x + img["w"] and y <= cy < y + img["h"]):
                    continue
                head, data = img["img"].split(",", 1)
                if head != "data:image/png;base64":
                    continue  # before the page chose PNG
                key = colours.key(base64.b64decode(data), cx - x, cy - y)
                if not seen[token] or seen[token][-1] != key:
                    seen[token].append(key)


def main():
    port, count, display, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    centre = square_centre(display)
    # The page asks for the same: lossless parts, embedded in the documents.
    options = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    options.request("GET", "/?png=true")
    options.getresponse().read()
    options.close()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    tokens = ["benchviewer%02d" % i for i in range(count)]
    colours, seen, answers = Colours(), {t: [] for t in tokens}, {}
    threads = [threading.Thread(target=poll, args=(port, t, centre, colours, seen, answers, stop),
                                daemon=True)
               for t in tokens]
    for t in threads:
        t.start()
    while not stop.is_set():
        time.sleep(0.2)
    known = colours.finish()
    for t in tokens:
        sequence = []
        # A poller still busy with its last answer may add a part no longer read.
        for colour in [known.get(key) for key in list(seen[t])]:
            if colour is not None and (not sequence or sequence[-1] != colour):
                sequence.append(colour)
        seen[t] = sequence
    with open(out, "w") as f:
        json.dump({"viewers": count, "centre": centre,
                   "colours_seen": [len(set(seen[t])) for t in tokens],
                   "colours": [seen[t] for t in tokens], "answers": [answers.get(t, 0) for t in tokens]}, f)


if __name__ == "__main__":
    main()
