#!/usr/bin/env python3
"""Bytes of the viewer stream with and without the page's picture cache, per workload.

Runs the real program (quorvel-server --headless) on a private Xvfb desktop with openbox,
opens /stream, acknowledges every update at once and counts, from the first update after
the whole picture to the end of the workload:

- wire: the bytes the socket received (WebSocket framing included);
- with: the updates as sent (the records deflated in the stream's compression context);
- without: the same updates with every reuse replaced by the pixels it stands for (raw RGB
  in the records, the pixels the cache holds) and every store left out, their records
  deflated in a context of their own with the stream's parameters (zlib level 6, 15-bit
  window, memLevel 8, a sync flush an update, its 00 00 ff ff not counted).

Workloads: an xterm switching between two screens on every Return; two overlapping xterms
raised in turn; a scrolling xterm with lines of the same words and changing numbers (as
the shared harness's busy xterm prints), and one with lines of random hex digits (what the
stores cost where no picture comes back).

    bench/stream_reuse/reuse_bytes.py --bin build-release/bin [--switches 20] [--scroll-seconds 10]
"""

import argparse
import base64
import json
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import strict_png  # noqa: E402
from xdesktop import XDesktop, stop_process  # noqa: E402

QUIET_S = 0.3  # an update stream that sends nothing for this long has shown the change


class Stream:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET /stream?viewer=reusebench HTTP/1.1", f"Host: localhost:{port}",
                 "Upgrade: websocket", "Connection: Upgrade", f"Sec-WebSocket-Key: {key}",
                 "Sec-WebSocket-Version: 13", f"Origin: http://localhost:{port}"]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            self.buf += self.sock.recv(65536)
        head, _, self.buf = self.buf.partition(b"\r\n\r\n")
        assert b" 101 " in head.split(b"\r\n")[0], head
        self.inflate = zlib.decompressobj(wbits=-15)  # the stream's compression context
        self.serial = 0  # updates received: the n-th is serial n
        self.wire = 0

    def _read(self, n, timeout):
        while len(self.buf) < n:
            ready, _, _ = select.select([self.sock], [], [], timeout)
            if not ready:
                return None
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("closed")
            self.wire += len(chunk)
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def message(self, timeout):
        """The next update as (its serial, records inflated, image files), or None when
        nothing came within timeout."""
        data = b""
        while True:
            # Once a message has begun, the rest of it is waited for.
            head = self._read(2, timeout if not data else 10)
            if head is None:
                return None
            b0, b1 = head
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2, 10))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8, 10))[0]
            payload = self._read(n, 10)
            op = b0 & 0x0F
            if op == 9:
                self._send(payload, 10)
                continue
            if op in (8, 10):
                assert op == 10, "the stream closed"
                continue
            data += payload
            if b0 & 0x80:
                break
        self.serial += 1
        return (self.serial, *unpack(data, self.inflate))

    def _send(self, payload, opcode):
        mask = os.urandom(4)
        head = bytes([0x80 | opcode, 0x80 | len(payload)])
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def ack(self, serial):
        self._send(b"\x01" + struct.pack("<I", serial), 2)


def varint(data, p):
    value = shift = 0
    while True:
        value |= (data[p] & 0x7F) << shift
        p += 1
        if not data[p - 1] & 0x80:
            return value, p
        shift += 7


def unpack(data, inflater):
    """(records, files) of an update (web/STREAM.md): its records inflated in the stream's
    context, and the PNG and JPEG files after them."""
    size, p = varint(data, 1)
    deflated, p = varint(data, p) if data[0] & 2 else (len(data) - p, p)
    records = inflater.decompress(data[p:p + deflated] + b"\x00\x00\xff\xff") if size else b""
    assert len(records) == size, (len(records), size)
    return records, data[p + deflated:]


def palette_rgb(records, p, w, h):
    """(R G B rows, where it ends) of the palette at p: n colours, columns of indices."""
    n = records[p]
    colours = [records[p + 1 + i * 3:p + 4 + i * 3] for i in range(n)]
    bits = 1 if n <= 2 else 2 if n <= 4 else 4
    column = (h * bits + 7) // 8
    p += 1 + n * 3
    out = [b""] * (w * h)
    for x in range(w):
        packed = records[p + x * column:p + (x + 1) * column]
        for y in range(h):
            index = (packed[y * bits // 8] >> (8 - bits - y * bits % 8)) & ((1 << bits) - 1)
            out[y * w + x] = colours[index]
    return b"".join(out), p + w * column


class Rewriter:
    """Follows the page's cache and writes each update's records again without it."""

    def __init__(self):
        self.sizes = {}     # hwnd -> (w, h)
        self.picture = {}   # hwnd -> bytearray RGB
        self.entries = {}   # id -> (w, h, rgb)
        self.reuses = self.stores = 0

    def _window(self, hwnd):
        w, h = self.sizes.get(hwnd, (0, 0))
        pic = self.picture.get(hwnd)
        if pic is None or len(pic) != w * h * 3:
            pic = self.picture[hwnd] = bytearray(w * h * 3)
        return pic, w

    def _image(self, data, p, w, h, files):
        """(R G B rows, where the operation ends) of the image whose format byte is at p."""
        fmt = data[p]
        if fmt in (2, 3):
            n = struct.unpack("<I", data[p + 1:p + 5])[0]
            file, files[0] = files[0][:n], files[0][n:]
            if fmt == 3:  # lossy: never stored, the pixels do not matter here
                return bytes(w * h * 3), p + 5
            width, height, rgb = strict_png.decode(file)
            assert (width, height) == (w, h)
            return rgb, p + 5
        if fmt == 5:
            return data[p + 1:p + 1 + w * h * 3], p + 1 + w * h * 3
        assert fmt == 6, fmt
        return palette_rgb(data, p + 1, w, h)

    def rewrite(self, data, files):
        out = bytearray()
        files = [files]
        p = 0
        while p < len(data):
            kind = data[p]
            if kind == 1:
                n = struct.unpack("<I", data[p + 1:p + 5])[0]
                doc = json.loads(data[p + 5:p + 5 + n])
                self.sizes = {int(w["hwnd"]) & 0xFFFFFFFF: (w["width"], w["height"])
                              for w in doc["windows"]}
                out += data[p:p + 5 + n]
                p += 5 + n
                continue
            hwnd, count = struct.unpack("<II", data[p + 1:p + 9])
            p += 9
            pic, stride = self._window(hwnd)
            ops = []
            for _ in range(count):
                op = data[p]
                x, y, w, h = struct.unpack("<HHHH", data[p + 1:p + 9])
                start = p
                p += 9
                if op == 5:  # a copy: the window's own pixels moved
                    dy = struct.unpack("<h", data[p + 2:p + 4])[0]
                    p += 4
                    rows = [bytes(pic[((y + yy) * stride + x) * 3:((y + yy) * stride + x + w) * 3])
                            for yy in range(h)]
                    for yy, row in enumerate(rows):
                        at = ((y + yy + dy) * stride + x) * 3
                        pic[at:at + w * 3] = row
                    ops.append(data[start:p])
                elif op == 3:
                    rgb = data[p:p + 3]
                    p += 3
                    for yy in range(y, y + h):
                        at = (yy * stride + x) * 3
                        pic[at:at + w * 3] = rgb * w
                    ops.append(data[start:p])
                elif op == 4:
                    raw, p = self._image(data, p, w, h, files)
                    for yy in range(h):
                        at = ((y + yy) * stride + x) * 3
                        pic[at:at + w * 3] = raw[yy * w * 3:(yy + 1) * w * 3]
                    ops.append(data[start:p])
                elif op == 7:
                    ident = struct.unpack("<H", data[p:p + 2])[0]
                    p += 2
                    rows = b"".join(bytes(pic[((y + yy) * stride + x) * 3:
                                              ((y + yy) * stride + x + w) * 3]) for yy in range(h))
                    self.entries[ident] = (w, h, rows)
                    self.stores += 1
                elif op == 6:
                    ident = struct.unpack("<H", data[p:p + 2])[0]
                    p += 2
                    ew, eh, rows = self.entries[ident]
                    assert (ew, eh) == (w, h)
                    for yy in range(h):
                        at = ((y + yy) * stride + x) * 3
                        pic[at:at + w * 3] = rows[yy * w * 3:(yy + 1) * w * 3]
                    ops.append(bytes([4]) + data[start + 1:start + 9] + b"\x05" + rows)
                    self.reuses += 1
                else:
                    raise ValueError(f"operation {op}")
            out += bytes([2]) + struct.pack("<II", hwnd, len(ops)) + b"".join(ops)
        return bytes(out)


class Deflater:
    """A compression context with the stream's parameters; what its updates take."""

    def __init__(self):
        self.z = zlib.compressobj(6, zlib.DEFLATED, -15, 8)
        self.bytes = 0

    def add(self, records, files):
        out = self.z.compress(records) + self.z.flush(zlib.Z_SYNC_FLUSH) if records else b""
        self.bytes += 4 + max(len(out) - 4, 0) + len(files)  # a header of about 4 bytes


class Run:
    def __init__(self, port):
        self.stream = Stream(port)
        self.rewriter = Rewriter()
        self.sent, self.without = 0, Deflater()
        self.counting = False
        self.updates = 0
        self.settle()  # the whole picture
        self.counting = True
        self.wire_at = self.stream.wire

    def settle(self, limit=20):
        """Takes updates until none comes for QUIET_S."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if not self.take(QUIET_S):
                return

    def take(self, timeout):
        """Takes one update (False when none came within timeout)."""
        wire = self.stream.wire
        update = self.stream.message(timeout)
        if update is None:
            return False
        serial, records, files = update
        self.stream.ack(serial)
        plain = self.rewriter.rewrite(records, files)
        if self.counting:
            self.updates += 1
            self.sent += self.stream.wire - wire
            self.without.add(plain, files)
        return True

    def result(self, name):
        return {"workload": name, "updates": self.updates,
                "wire": self.stream.wire - self.wire_at, "with": self.sent,
                "without": self.without.bytes,
                "reuses": self.rewriter.reuses, "stores": self.rewriter.stores}


def xterm(desk, title, geometry, script):
    desk.start_client(["xterm", "-fn", "fixed", "-bg", "white", "-fg", "black", "+sb",
                       "-xrm", "XTerm*cursorBlink: false", "-geometry", geometry, "-T", title,
                       "-e", "sh", "-c", script])
    for _ in range(200):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                             env=desk.env, capture_output=True, text=True).stdout.split()
        if out:
            time.sleep(0.5)
            return out[0]
        time.sleep(0.05)
    raise RuntimeError(f"xterm {title} did not appear")


def screen(word):
    return "; ".join(f"printf '%s\\n' '{word} {i:02d}: " + ("the quick brown fox jumps " * 3) +
                     "'" for i in range(22))


def switching(desk, port, switches):
    xid = xterm(desk, "switching", "80x24+40+40",
                f"while :; do clear; {screen('first')}; read x; clear; {screen('second')}; "
                "read x; done")
    subprocess.run(["xdotool", "windowactivate", "--sync", xid], env=desk.env, check=True)
    run = Run(port)
    for _ in range(switches):
        subprocess.run(["xdotool", "key", "Return"], env=desk.env, check=True)
        run.settle()
    return run.result("xterm switching between two screens")


def raising(desk, port, switches):
    a = xterm(desk, "upper", "80x24+40+40", f"{screen('upper')}; exec sleep 100000")
    b = xterm(desk, "lower", "80x24+240+200", f"{screen('lower')}; exec sleep 100000")
    run = Run(port)
    for i in range(switches):
        subprocess.run(["xdotool", "windowactivate", "--sync", (a, b)[i % 2]], env=desk.env,
                       check=True)
        run.settle()
    return run.result("two overlapping xterms raised in turn")


def scrolling_lines(i, words):
    if words:
        return f"line {i:05d} the quick brown fox jumps over the lazy dog {i * 7919 % 100000}\n"
    return os.urandom(36).hex() + "\n"


def scrolling(desk, port, seconds, words):
    folder = tempfile.mkdtemp(prefix="qv-reuse-fifo-")
    fifo = os.path.join(folder, "lines")
    os.mkfifo(fifo)
    try:
        xterm(desk, "scrolling", "80x24+40+40", f"cat {fifo}")
        run = Run(port)
        with open(fifo, "w") as f:
            end = time.monotonic() + seconds
            i = 0
            while time.monotonic() < end:
                f.write(scrolling_lines(i, words))
                f.flush()
                i += 1
                time.sleep(0.0125)  # 80 lines a second
                while run.take(0):
                    pass
        run.settle()
        text = "words" if words else "random hex"
        return run.result(f"scrolling xterm ({text}), 80 lines/s, {seconds} s")
    finally:
        shutil.rmtree(folder)


def scrolling_words(desk, port, seconds):
    return scrolling(desk, port, seconds, True)


def scrolling_hex(desk, port, seconds):
    return scrolling(desk, port, seconds, False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("--switches", type=int, default=20)
    parser.add_argument("--scroll-seconds", type=int, default=10)
    args = parser.parse_args()
    program = os.path.join(args.bin, "quorvel-server")
    os.environ.setdefault("QV_TEST_WINDOW", os.path.join(args.bin, "qv-test-window"))
    results = []
    for workload in (switching, raising, scrolling_words, scrolling_hex):
        folder = tempfile.mkdtemp(prefix="qv-reuse-bench-")
        with XDesktop(1280, 800) as desk:
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            settings = os.path.join(folder, "quorvel-server.ini")
            with open(settings, "w") as f:
                f.write(f"[Data]\nPort={port}\n")
            proc = subprocess.Popen([program, "--headless", "--settings", settings],
                                    env=dict(desk.env, XDG_CONFIG_HOME=folder),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
            try:
                line = proc.stderr.readline()
                assert line.startswith(f"Listening on port {port}"), line
                amount = args.switches if workload in (switching, raising) else args.scroll_seconds
                results.append(workload(desk, port, amount))
            finally:
                stop_process(proc)
                shutil.rmtree(folder)
    print(f"{'workload':48} {'updates':>7} {'wire':>9} {'with':>9} {'without':>9} "
          f"{'reuses':>7} {'stores':>7}")
    for r in results:
        print(f"{r['workload']:48} {r['updates']:7} {r['wire']:9} {r['with']:9} "
              f"{r['without']:9} {r['reuses']:7} {r['stores']:7}")


if __name__ == "__main__":
    main()
