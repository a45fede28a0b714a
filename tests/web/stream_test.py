"""The viewer stream (/stream) read by a WebSocket client written here from RFC 6455 (no
compression offered, so every update arrives as sent): refusals of the upgrade, the whole
picture first, pacing by acknowledgements, input, and the close codes of bad messages,
against the scripted desktop of the test server."""

import base64
import os
import shutil
import socket
import struct
import tempfile
import threading
import time
import unittest
import zlib

from webtest import RawConnection, TestServer

import strict_png  # noqa: E402 - tests/support, on the path through webtest

ORIGIN = "Origin: http://localhost"


class WebSocket:
    def __init__(self, port, token="streamtest", headers=(ORIGIN,)):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = [f"GET /stream?viewer={token} HTTP/1.1", f"Host: localhost:{port}",
                 "Upgrade: websocket", "Connection: Upgrade", f"Sec-WebSocket-Key: {key}",
                 "Sec-WebSocket-Version: 13", *headers]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            self.buf += chunk
        head, _, self.buf = self.buf.partition(b"\r\n\r\n")
        self.status = int(head.split(b" ")[1]) if head else 0
        self.cache = Cache()

    def _read(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def frame(self):
        """(opcode, payload) of the next frame from the server (never masked); self.fin
        tells whether it ends its message."""
        b0, b1 = self._read(2)
        assert b1 & 0x80 == 0, "a masked frame from the server"
        self.fin = bool(b0 & 0x80)
        n = b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", self._read(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self._read(8))[0]
        return b0 & 0x0F, self._read(n)

    def message(self):
        """The next data message (fragments joined), answering pings; ('close', code)."""
        data, first = b"", None
        while True:
            op, payload = self.frame()
            if op == 9:
                self.send(payload, 10)
                continue
            if op == 10:
                continue
            if op == 8:
                return "close", struct.unpack(">H", payload[:2])[0] if payload else None
            first = first if first is not None else op
            data += payload
            if self.fin:
                return first, data

    def send(self, payload, opcode=2):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def ack(self, serial):
        self.send(b"\x01" + struct.pack("<I", serial))

    def close(self):
        self.sock.close()


class Cache:
    """The page's picture cache of one stream as the format describes it: a store keeps the
    window's pixels of its rectangle under the id it names, a reuse draws them again. It
    follows the whole picture of every window, which stores read from and copies move, and
    keeps the copies read (x, y, w, h, dx, dy) and the rows drawn as pixels (by fills,
    images and reuses) until a reader clears them."""

    ENTRIES, SIDE = 1024, 64

    def __init__(self):
        self.entries = {}   # id -> (w, h, [pixels row by row])
        self.picture = {}   # hwnd -> {(x, y): 0xRRGGBB}
        self.reuses = self.stores = 0
        self.copies, self.rows = [], set()
        self.inflater = zlib.decompressobj(-15)  # the stream's compression context
        self.serial = 0
        self.formats = []  # (format, palette size or None) of every image read

    def store(self, hwnd, x, y, w, h, ident):
        assert ident < self.ENTRIES and 0 < w <= self.SIDE and 0 < h <= self.SIDE, (ident, w, h)
        win = self.picture[hwnd]
        self.entries[ident] = (w, h, [win[(x + i % w, y + i // w)] for i in range(w * h)])
        self.stores += 1

    def reuse(self, x, y, w, h, ident):
        held = self.entries[ident]
        assert held[:2] == (w, h), (ident, held[:2], (w, h))
        self.reuses += 1
        return {(x + i % w, y + i // w): v for i, v in enumerate(held[2])}


def varint(data, p):
    """(value, where it ends) of the unsigned LEB128 number at p."""
    value = shift = 0
    while True:
        b = data[p]
        p += 1
        value |= (b & 0x7F) << shift
        if not b & 0x80:
            return value, p
        shift += 7
        assert shift < 35, "a varint too long"


def inflate_update(data, inflater):
    """(flags, records, files) of one update: its records inflated in the stream's context
    (inflater, one zlib raw inflate for the whole stream) with the 00 00 ff ff the sync flush
    left off, to exactly the length the header announces."""
    flags = data[0]
    assert flags & ~3 == 0, flags
    size, p = varint(data, 1)
    if flags & 2:
        deflated, p = varint(data, p)
    else:
        deflated = len(data) - p
    records = inflater.decompress(data[p:p + deflated] + b"\x00\x00\xff\xff") if size else b""
    assert len(records) == size, (len(records), size)
    assert not inflater.unconsumed_tail and not inflater.unused_data
    files = data[p + deflated:]
    assert flags & 2 or not files
    return flags, records, files


def palette_rgb(records, p, w, h):
    """(R G B bytes, where the palette image ends) of the palette image whose colour count is
    at p: n colours, then columns of packed indices, left to right, each top to bottom and
    starting on a byte."""
    n = records[p]
    assert 2 <= n <= 16, n
    colours = [records[p + 1 + i * 3:p + 4 + i * 3] for i in range(n)]
    bits = 1 if n <= 2 else 2 if n <= 4 else 4
    column = (h * bits + 7) // 8
    p += 1 + n * 3
    assert p + w * column <= len(records), "a palette cut short"
    out = [b""] * (w * h)
    for x in range(w):
        packed = records[p + x * column:p + (x + 1) * column]
        for y in range(h):
            bit = y * bits
            index = (packed[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
            assert index < n, "an index past the palette"
            out[y * w + x] = colours[index]
    return b"".join(out), p + w * column


def image_rgb(records, p, w, h, files):
    """(R G B bytes of the image operation's pixels, where it ends in the records) for an
    image whose format byte is at p; a PNG's file is taken from files (a list of the bytes
    left, consumed in order). The scripted desktop's pictures: palettes and RGB in the
    records, PNG for noise; never JPEG."""
    fmt = records[p]
    assert fmt in (2, 5, 6), fmt
    if fmt == 2:
        n = struct.unpack("<I", records[p + 1:p + 5])[0]
        raw, files[0] = files[0][:n], files[0][n:]
        width, height, raw = strict_png.decode(raw)
        assert (width, height) == (w, h)
        end = p + 5
    elif fmt == 5:
        raw, end = records[p + 1:p + 1 + w * h * 3], p + 1 + w * h * 3
    else:
        raw, end = palette_rgb(records, p + 1, w, h)
    assert len(raw) == w * h * 3
    return raw, end


def read_update(data, cache):
    """(serial, whole, window list text or None, {hwnd: {(x, y): 0xRRGGBB}} drawn by this
    update's fills, images and reuses, fills, images); copies, reuses and stores go through
    cache, the stream's Cache, which also holds the stream's inflater and counts the
    serials."""
    flags, data, rest = inflate_update(data, cache.inflater)
    cache.serial += 1
    serial, files = cache.serial, [rest]
    p, listed, pixels, fills, images = 0, None, {}, 0, 0
    while p < len(data):
        kind = data[p]
        p += 1
        if kind == 1:
            n = struct.unpack("<I", data[p:p + 4])[0]
            listed = data[p + 4:p + 4 + n].decode()
            p += 4 + n
            continue
        assert kind == 2, kind
        hwnd, count = struct.unpack("<II", data[p:p + 8])
        p += 8
        win = pixels.setdefault(hwnd, {})
        whole = cache.picture.setdefault(hwnd, {})
        for _ in range(count):
            op = data[p]
            x, y, w, h = struct.unpack("<HHHH", data[p + 1:p + 9])
            p += 9
            p0 = p
            drawn = {}
            if op == 5:
                dx, dy = struct.unpack("<hh", data[p:p + 4])
                p += 4
                source = {(xx, yy): whole[(xx, yy)] for yy in range(y, y + h)
                          for xx in range(x, x + w)}
                for (xx, yy), v in source.items():
                    whole[(xx + dx, yy + dy)] = v
                cache.copies.append((x, y, w, h, dx, dy))
                continue
            if op != 7:
                cache.rows.update(range(y, y + h))
            if op == 3:
                v = int.from_bytes(data[p:p + 3], "big")
                p += 3
                fills += 1
                for yy in range(y, y + h):
                    for xx in range(x, x + w):
                        drawn[(xx, yy)] = v
            elif op in (6, 7):
                ident = struct.unpack("<H", data[p:p + 2])[0]
                p += 2
                if op == 7:
                    cache.store(hwnd, x, y, w, h, ident)
                else:
                    drawn = cache.reuse(x, y, w, h, ident)
            else:
                raw, p = image_rgb(data, p, w, h, files)
                cache.formats.append((data[p0], data[p0 + 1] if data[p0] == 6 else None))
                images += 1
                for i in range(w * h):
                    drawn[(x + i % w, y + i // w)] = int.from_bytes(raw[i * 3:i * 3 + 3], "big")
            win.update(drawn)
            whole.update(drawn)
    assert p == len(data) and not files[0], "bytes after the records or the files"
    return serial, bool(flags & 1), listed, pixels, fills, images


class StreamTest(unittest.TestCase):
    periods = "json-wait=20"  # the server's periods, as QV_TEST_PERIODS takes them

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-stream-")
        with open(os.path.join(cls.root, "client-canvas.htm"), "w") as f:
            f.write("<html></html>")
        cls.server = TestServer(cls.root, periods=cls.periods)
        cls.port = cls.server.port
        cls.win = cls.server.window(10, 10, 210, 110)
        cls.server.fill(cls.win, 0, 0, 200, 100, "336699")

    @classmethod
    def tearDownClass(cls):
        code = cls.server.close()
        shutil.rmtree(cls.root)
        assert code == 0, f"the test server ended with {code}"

    def open(self, token="streamtest", headers=(ORIGIN,)):
        ws = WebSocket(self.port, token, headers)
        self.addCleanup(ws.close)
        return ws

    def first(self, ws):
        self.assertEqual(ws.status, 101)
        op, data = ws.message()
        self.assertEqual(op, 2)
        return read_update(data, ws.cache)


class Upgrade(StreamTest):
    def test_refusals(self):
        cases = [
            ("no Origin", "tok", (), 403),
            ("a foreign Origin", "tok", ("Origin: http://evil.example",), 403),
            ("another port's Origin", "tok", ("Origin: http://localhost:1",), 403),
            ("cross-site fetch", "tok", (ORIGIN, "Sec-Fetch-Site: cross-site"), 403),
            ("a bad token", "a.b", (ORIGIN,), 400),
            ("no token", "", (ORIGIN,), 400),
        ]
        for what, token, headers, status in cases:
            with self.subTest(what):
                # The client's Origin names the port it reached, as a browser's does.
                headers = tuple(h.replace("http://localhost", f"http://localhost:{self.port}")
                                if h == ORIGIN else h for h in headers)
                self.assertEqual(self.open(token, headers).status, status)
        c = RawConnection(self.port)
        self.addCleanup(c.close)
        self.assertEqual(c.get("/stream?viewer=tok").status, 400)  # no upgrade
        # Behind a TLS proxy the browser's fetch metadata says same-origin, so the long-poll
        # passes, but its Origin is the proxy's: the page stays on the long-poll, and only the
        # operator's log tells why.
        proxied = (f"Origin: https://localhost:{self.port}", "Sec-Fetch-Site: same-origin")
        self.assertEqual(self.open("tok", proxied).status, 403)
        deadline = time.monotonic() + 5
        while True:
            told = [line for line in self.server.log_lines() if line.startswith("Stream refused")]
            if told or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        self.assertTrue(told, self.server.log_lines())
        self.assertIn(f"'https://localhost:{self.port}'", told[0])
        self.assertIn(f"(http://localhost:{self.port})", told[0])

    def test_the_first_update_is_the_whole_picture(self):
        ws = self.open("whole", (f"Origin: http://localhost:{self.port}",))
        serial, whole, listed, pixels, fills, _ = self.first(ws)
        self.assertEqual(serial, 1)
        self.assertTrue(whole)
        self.assertIn('"windows"', listed)
        self.assertEqual(len(pixels[self.win]), 200 * 100)
        self.assertEqual(set(pixels[self.win].values()), {0x336699})
        self.assertGreater(fills, 0)


class Pacing(StreamTest):
    def test_two_unacknowledged_updates_at_most_then_merged(self):
        ws = self.open("pacing", (f"Origin: http://localhost:{self.port}",))
        self.first(ws)  # serial 1, not acknowledged
        self.server.fill(self.win, 0, 0, 10, 10, "ff0000")
        op, data = ws.message()
        self.assertEqual(read_update(data, ws.cache)[0], 2)
        # Two outstanding: these changes wait and merge.
        for i, colour in enumerate(["00ff00", "0000ff", "123456"]):
            self.server.fill(self.win, 20 + 10 * i, 0, 30 + 10 * i, 10, colour)
            time.sleep(0.1)
        ws.sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            ws.frame()
        ws.sock.settimeout(10)
        ws.ack(2)
        op, data = ws.message()
        serial, whole, listed, pixels, _, _ = read_update(data, ws.cache)
        self.assertEqual(serial, 3)
        self.assertFalse(whole)
        self.assertIsNone(listed)
        got = pixels[self.win]
        self.assertEqual((got[(20, 0)], got[(30, 0)], got[(40, 0)]), (0x00FF00, 0x0000FF, 0x123456))
        self.assertNotIn((0, 0), got)  # sent before, not again
        for c in ["336699"]:
            self.server.fill(self.win, 0, 0, 200, 100, c)


class Rate(StreamTest):
    """Passes 2 ms apart, so that only the stream's own rate keeps its updates apart."""

    periods = "json-wait=2"

    def test_a_run_of_changes_is_merged_into_44_updates_a_second_after_3_at_once(self):
        ws = self.open("gap", (f"Origin: http://localhost:{self.port}",))
        self.first(ws)
        ws.ack(1)
        colours = [f"{i:02x}{255 - i:02x}40" for i in range(0, 240, 4)]
        painter = threading.Thread(target=lambda: [
            (self.server.fill(self.win, 0, 0, 10, 10, c), time.sleep(0.005)) for c in colours])
        start = time.monotonic()
        painter.start()
        arrivals, got = [], None
        ws.sock.settimeout(1)
        try:
            while True:
                op, data = ws.message()
                serial, _, _, pixels, _, _ = read_update(data, ws.cache)
                arrivals.append(time.monotonic())
                got = pixels.get(self.win, {}).get((0, 0), got)
                ws.ack(serial)
        except socket.timeout:
            pass
        painter.join()
        span = arrivals[-1] - start
        # Every update is acknowledged at once and a pass follows 2 ms after a change: without
        # the rate, nearly every change would go on its own. The first update (its burst's
        # first), the two others of the burst, and one a 44th of a second after another.
        self.assertGreater(len(arrivals), 3)
        self.assertLessEqual(len(arrivals), 3 + span * 44 + 1, f"{len(arrivals)} in {span:.3f} s")
        self.assertEqual(got, int(colours[-1], 16))


class Messages(StreamTest):
    def test_input_reaches_the_desktop(self):
        ws = self.open("input", (f"Origin: http://localhost:{self.port}",))
        self.first(ws)
        self.server.mouse_events()
        ws.send(b"\x02x=50&y=40&btn=0&action=down")
        ws.send(b"\x02x=51&y=41&btn=0&action=up")
        ws.ack(1)
        deadline = time.time() + 5
        events = []
        while time.time() < deadline and len(events) < 2:
            events += self.server.mouse_events()
            time.sleep(0.05)
        self.assertEqual([(e[0], e[1], e[3]) for e in events][-2:], [(50, 40, 1), (51, 41, 0)])

    def test_bad_messages_close_the_stream_with_their_code(self):
        cases = [
            ("a text message", b"hello", 1, 1003),
            ("an unknown kind", b"\x09x=1", 2, 1007),
            ("an ack too short", b"\x01\x00", 2, 1007),
            ("an ack of an update not sent", b"\x01" + struct.pack("<I", 99), 2, 1007),
            ("input with a blank", b"\x02x=1 y=2", 2, 1007),
            ("a message too large", b"\x02" + b"x" * 3000, 2, 1009),
            ("input out of range", b"\x02x=1&y=1&btn=2147483647", 2, 1008),
        ]
        for i, (what, payload, opcode, code) in enumerate(cases):
            with self.subTest(what):
                ws = self.open(f"bad{i}", (f"Origin: http://localhost:{self.port}",))
                self.first(ws)
                ws.send(payload, opcode)
                while True:
                    kind, value = ws.message()
                    if kind == "close":
                        break
                self.assertEqual(value, code)


class Reuse(StreamTest):
    def test_pictures_shown_before_are_named_not_sent(self):
        """A window switching between two pictures: after the first sight of each, its tiles
        go out as reuses of what the page holds, and the page's picture stays exact."""
        ws = self.open("reuse", (f"Origin: http://localhost:{self.port}",))
        self.first(ws)
        self.server.fill(self.win, 0, 0, 5, 5, "000000")
        self.assertEqual(read_update(ws.message()[1], ws.cache)[0], 2)
        scenes = [("204060", "ffffff"), ("c0c000", "000080")]
        rounds = []
        for serial, (back, line) in enumerate(scenes * 2, start=3):
            # Two updates outstanding: the whole scene gathers and goes out as one update
            # once the older is acknowledged, after a pass (another viewer's request) saw it.
            self.server.fill(self.win, 0, 0, 200, 100, back)
            for y in (30, 80):
                self.server.fill(self.win, 0, y, 200, y + 1, line)
            c = RawConnection(self.port)
            c.send("GET /json?reset HTTP/1.1\r\nHost: localhost\r\n"
                   "X-Quorvel-Viewer: reuse-sync\r\n\r\n")
            self.assertEqual(c.read_response().status, 200)
            c.close()
            before = (ws.cache.reuses, ws.cache.stores)
            ws.ack(serial - 2)
            got, whole, _, _, _, images = read_update(ws.message()[1], ws.cache)
            self.assertEqual(got, serial)
            rounds.append((images, ws.cache.reuses - before[0], ws.cache.stores - before[1]))
            shown = ws.cache.picture[self.win]
            want = {(x, y): int(line if y in (30, 80) else back, 16)
                    for y in range(100) for x in range(200)}
            self.assertEqual(shown, want, f"the picture after update {serial}")
        # Per round (images, reuses, stores): the first sight of a scene as fills, its eight
        # cells stored at the end; seen again, all eight named.
        self.assertEqual(rounds, [(0, 0, 8), (0, 0, 8), (0, 8, 0), (0, 8, 0)])

    def test_a_new_stream_starts_with_an_empty_cache(self):
        """Pictures the closed stream's page held are sent again, not named: each stream's
        reader here starts empty too, and a reuse of an id it never stored fails."""
        self.server.fill(self.win, 0, 0, 200, 100, "405060")
        self.server.fill(self.win, 0, 40, 200, 41, "ffff00")
        got = []
        for _ in range(3):
            ws = self.open("renewed", (f"Origin: http://localhost:{self.port}",))
            serial, whole, _, pixels, _, images = self.first(ws)
            self.assertTrue(whole)
            self.assertEqual(pixels[self.win][(0, 40)], 0xFFFF00)
            got.append((images, ws.cache.stores, ws.cache.reuses))
            ws.close()
        # Per stream: the same stores of an empty cache (a record names only what the page
        # held before it), nothing named.
        self.assertEqual(got, [(0, 4, 0)] * 3)


class Context(StreamTest):
    def sync(self):
        """Returns once a pass has seen every change made so far (another viewer's request)."""
        c = RawConnection(self.port)
        c.send("GET /json?reset HTTP/1.1\r\nHost: localhost\r\n"
               "X-Quorvel-Viewer: context-sync\r\n\r\n")
        self.assertEqual(c.read_response().status, 200)
        c.close()

    def test_many_updates_through_one_context_stay_exact(self):
        """Stripes of 1 to 40 colours, one update each, all inflated by the stream's one
        inflater: the picture read equals the window's after every update; a new stream
        starts a new context, which a new inflater reads."""
        ws = self.open("context", (f"Origin: http://localhost:{self.port}",))
        self.first(ws)
        want = dict(ws.cache.picture[self.win])
        self.server.fill(self.win, 199, 99, 200, 100, "000000")
        want[(199, 99)] = 0
        self.assertEqual(read_update(ws.message()[1], ws.cache)[0], 2)
        counts = [1, 2, 3, 4, 15, 17, 40]
        for round in range(3 * len(counts)):
            n = counts[round % len(counts)]
            x0, y0 = (round * 23) % 150, (round * 7) % 80
            # Two updates outstanding: the stripes gather into one area of n colours.
            # Diagonal stripes: no row or column of them is one colour.
            for i in range(n):
                for y in range(4):
                    colour = (round * 40 + (i + y) % n * 0x0B0503) & 0xFFFFFF
                    self.server.fill(self.win, x0 + i, y0 + y, x0 + i + 1, y0 + y + 1,
                                     f"{colour:06x}")
                    want[(x0 + i, y0 + y)] = colour
            self.sync()
            ws.ack(ws.cache.serial - 1)
            serial = read_update(ws.message()[1], ws.cache)[0]
            self.assertEqual(ws.cache.picture[self.win], want, f"after update {serial}")
        # The changed area takes in some of the background: n stripes are n + 1 colours.
        sizes = {n for fmt, n in ws.cache.formats if fmt == 6}
        self.assertTrue({2, 3, 4, 5, 16} <= sizes, sizes)
        self.assertIn((5, None), ws.cache.formats)  # 18 and 41 colours: RGB
        again = self.open("context-2", (f"Origin: http://localhost:{self.port}",))
        self.first(again)
        self.assertEqual(again.cache.picture[self.win], want)
        self.server.fill(self.win, 0, 0, 200, 100, "336699")


class Lifetime(StreamTest):
    periods = "json-wait=20,viewer-lifetime=300"

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-stream-")
        cls.server = TestServer(cls.root, periods=cls.periods)
        cls.port = cls.server.port
        cls.win = cls.server.window(10, 10, 210, 110)
        cls.server.fill(cls.win, 0, 0, 200, 100, "336699")

    def poll_once(self, token):
        c = RawConnection(self.port)
        c.send(f"GET /json?reset HTTP/1.1\r\nHost: localhost\r\nX-Quorvel-Viewer: {token}\r\n\r\n")
        self.assertEqual(c.read_response().status, 200)
        c.close()

    def assert_open(self, ws, serial, colour):
        self.server.fill(self.win, 0, 0, 5, 5, colour)
        op, data = ws.message()
        self.assertEqual(op, 2)
        got = read_update(data, ws.cache)
        self.assertEqual(got[0], serial)
        self.assertEqual(got[3][self.win][(0, 0)], int(colour, 16))

    def test_an_open_stream_keeps_its_viewer(self):
        ws = self.open("kept", (f"Origin: http://localhost:{self.port}",))
        self.first(ws)
        ws.ack(1)
        time.sleep(0.6)  # twice the lifetime without a request
        self.poll_once("other")  # drops the expired viewers
        self.assert_open(ws, 2, "aa0000")
        ws.ack(2)
        # 64 more viewers: the bound drops the longest idle poller, never the stream's.
        for i in range(64):
            self.poll_once(f"crowd{i:02d}")
        self.assert_open(ws, 3, "00aa00")

    def test_a_second_stream_of_a_viewer_closes_the_first(self):
        first = self.open("twice", (f"Origin: http://localhost:{self.port}",))
        self.first(first)
        second = self.open("twice", (f"Origin: http://localhost:{self.port}",))
        self.assertTrue(self.first(second)[1])  # the whole picture again
        while True:
            kind, value = first.message()
            if kind == "close":
                break
        self.assertEqual(value, 1000)


class Deadline(unittest.TestCase):
    """A page that takes nothing in: its stream is closed after stream-write, not kept."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-stream-")
        cls.server = TestServer(cls.root, periods="json-wait=20,stream-write=300")
        cls.port = cls.server.port
        # Noise: no tile is one colour and none compresses, so the whole picture is megabytes.
        cls.win = cls.server.window(0, 0, 2400, 1600)
        cls.server.noise(cls.win, 0, 0, 2400, 1600)

    @classmethod
    def tearDownClass(cls):
        code = cls.server.close()
        shutil.rmtree(cls.root)
        assert code == 0, f"the test server ended with {code}"

    def test_a_stream_that_cannot_be_written_is_closed(self):
        ws = WebSocket(self.port, "stuck", (f"Origin: http://localhost:{self.port}",))
        self.addCleanup(ws.close)
        self.assertEqual(ws.status, 101)
        ws.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        time.sleep(1.5)  # the write deadline passes several times over, nothing read
        received = len(ws.buf)
        start = time.time()
        ws.sock.settimeout(5)
        try:
            while True:
                chunk = ws.sock.recv(65536)
                if not chunk:
                    break
                received += len(chunk)
        except ConnectionResetError:
            pass
        # The connection was reset before the update was through.
        self.assertLess(received, 2400 * 1600 * 3)
        self.assertLess(time.time() - start, 3)


if __name__ == "__main__":
    unittest.main()
