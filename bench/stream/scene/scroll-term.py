#!/usr/bin/env python3
"""Runs in the scrolling xterm: on "scroll RATE SECONDS" from the FIFO it prints RATE lines a
second for SECONDS, each on a fixed timetable. Every line starts with its number as BITS
two-cell marks (reverse video for a 1, most significant first), so lineprobe on the X side and
the page's frame sampler read the same number from the same row; the numbers only grow."""
import os
import sys
import time

BITS = 14
TEXT = "the quick brown fox jumps over the lazy dog"


def line(n):
    marks = "".join("\x1b[7m  \x1b[0m" if (n >> (BITS - 1 - b)) & 1 else "  " for b in range(BITS))
    return "%s %06d %s\n" % (marks, n, TEXT)


def main(fifo):
    n = 0
    out = sys.stdout
    while True:
        with open(fifo) as commands:
            for command in commands:
                words = command.split()
                if words[:1] == ["quit"]:
                    return
                if len(words) != 3 or words[0] != "scroll":
                    continue
                rate, seconds = float(words[1]), float(words[2])
                start = time.monotonic()
                for i in range(int(rate * seconds)):
                    wait = start + i / rate - time.monotonic()
                    if wait > 0:
                        time.sleep(wait)
                    n = (n + 1) % (1 << BITS)
                    out.write(line(n))
                    out.flush()


if __name__ == "__main__":
    main(sys.argv[1])
