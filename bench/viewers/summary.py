#!/usr/bin/env python3
"""One line of bench/viewers/run.sh's table from results/viewers-N.json (the harness) and
results/pollers-N.json (the HTTP viewers): the page's recolour latency, the server's CPU
over the busy xterm phase, and the recolours each poller was not sent.

    summary.py N TRIALS   (in the harness's work folder)
"""

import json
import sys

n, trials = int(sys.argv[1]), int(sys.argv[2])
r = json.load(open("results/viewers-%d.json" % n))
raf = r["latency"]["recolour_canvas_raf_ms"]
cpu = r["cpu"]["busy_xterm_text"]
line = "viewers %2d: page recolour rAF median %s ms, p90 %s ms; busy xterm: server CPU %s s in %s s" % (
    n, raf.get("median"), raf.get("p90"), cpu.get("quorvel-server_cpu_s"), cpu.get("seconds"))
if n > 1:
    p = json.load(open("results/pollers-%d.json" % n))
    # The scene's first colour, then one per recolour trial (two warm-up trials first), as
    # the harness's scene makes them.
    want = {(200, 30, 30)} | {((i * 97 + 40) % 256, (i * 53 + 120) % 256, (i * 181 + 200) % 256)
                              for i in range(1, trials + 3)}
    missed = [len(want - {tuple(c) for c in seen}) for seen in p["colours"]]
    line += "; %d pollers: %d recolours missed in all (of %d each), answers %d..%d" % (
        n - 1, sum(missed), len(want), min(p["answers"]), max(p["answers"]))
print(line)
