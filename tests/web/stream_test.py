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

    def _read(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def frame(self):
        """(opcode, payload) of the next frame from the server (never masked)."""
        b0, b1 = self._read(2)
        assert b1 & 0x80 == 0, "a masked frame from the server"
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


def read_update(data):
    """(serial, whole, window list text or None, {hwnd: {(x, y): 0xRRGGBB}}, fills, images)."""
    assert data[0] == 1, data[:1]
    serial, flags = struct.unpack("<IB", data[1:6])
    p, listed, pixels, fills, images = 6, None, {}, 0, 0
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
        for _ in range(count):
            op = data[p]
            x, y, w, h = struct.unpack("<HHHH", data[p + 1:p + 9])
            p += 9
            if op == 3:
                v = int.from_bytes(data[p:p + 3], "big")
                p += 3
                fills += 1
                for yy in range(y, y + h):
                    for xx in range(x, x + w):
                        win[(xx, yy)] = v
            else:
                # The scripted desktop's pictures: deflated RGB, PNG for noise; never JPEG.
                assert op == 4 and data[p] in (2, 4), (op, data[p])
                n = struct.unpack("<I", data[p + 1:p + 5])[0]
                raw = data[p + 5:p + 5 + n]
                if data[p] == 2:
                    width, height, raw = strict_png.decode(raw)
                    assert (width, height) == (w, h)
                else:
                    inflater = zlib.decompressobj(-15)
                    raw = inflater.decompress(raw)
                    assert inflater.eof and not inflater.unused_data
                assert len(raw) == w * h * 3
                p += 5 + n
                images += 1
                for i in range(w * h):
                    win[(x + i % w, y + i // w)] = int.from_bytes(raw[i * 3:i * 3 + 3], "big")
    assert p == len(data)
    return serial, bool(flags & 1), listed, pixels, fills, images


class StreamTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-stream-")
        with open(os.path.join(cls.root, "client-canvas.htm"), "w") as f:
            f.write("<html></html>")
        cls.server = TestServer(cls.root, periods="json-wait=20")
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
        return read_update(data)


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
        self.assertEqual(read_update(data)[0], 2)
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
        serial, whole, listed, pixels, _, _ = read_update(data)
        self.assertEqual(serial, 3)
        self.assertFalse(whole)
        self.assertIsNone(listed)
        got = pixels[self.win]
        self.assertEqual((got[(20, 0)], got[(30, 0)], got[(40, 0)]), (0x00FF00, 0x0000FF, 0x123456))
        self.assertNotIn((0, 0), got)  # sent before, not again
        for c in ["336699"]:
            self.server.fill(self.win, 0, 0, 200, 100, c)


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
        got = read_update(data)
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
