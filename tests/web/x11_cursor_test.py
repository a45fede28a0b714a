"""The desktop's pointer shape through the real program on a private Xvfb, with Digest
authentication: /cursor answers the shape as JSON with an RGBA PNG (read by a strict
decoder), only to a signed-in request of the same site; the frame document names the
shape's serial, and a new shape alone answers a waiting /json."""

import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop, stop_process  # noqa: E402

USER, PASSWORD = "viewer", "cursor-secret"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def decode_rgba_png(data):
    """(width, height, rows of RGBA bytes); raises on anything a strict reader refuses."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in %r" % kind)
        chunks.append((kind, body))
        pos += 12 + length
    if [k for k, _ in chunks] != [b"IHDR", b"IDAT", b"IEND"]:
        raise ValueError("chunks %r" % [k for k, _ in chunks])
    w, h, depth, colour, comp, filt, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, comp, filt, interlace) != (8, 6, 0, 0, 0):
        raise ValueError("not 8-bit RGBA")
    raw = zlib.decompress(chunks[1][1])
    if len(raw) != (4 * w + 1) * h:
        raise ValueError("image data of %d bytes" % len(raw))
    rows = []
    for y in range(h):
        line = raw[y * (4 * w + 1):(y + 1) * (4 * w + 1)]
        if line[0] != 0:
            raise ValueError("filter %d" % line[0])
        rows.append(line[1:])
    return w, h, rows


class X11Cursor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = XDesktop(640, 480)
        cls.folder = tempfile.mkdtemp(prefix="qv-cursor-")
        cls.port = free_port()
        settings = os.path.join(cls.folder, "quorvel-server.ini")
        with open(settings, "w", encoding="utf-8") as f:
            f.write("[Data]\nPort=%d\nUser=%s\nPassword=%s\nAuthentication=Digest\n"
                    % (cls.port, USER, PASSWORD))
        env = dict(cls.desk.env, XDG_CONFIG_HOME=cls.folder)
        cls.proc = subprocess.Popen([os.environ["QV_PROGRAM"], "--headless", "--settings",
                                     settings], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        line = cls.proc.stderr.readline().strip()
        threading.Thread(target=cls.proc.stderr.read, daemon=True).start()
        assert line == "Listening on port %d" % cls.port, line
        cls.url = "http://127.0.0.1:%d" % cls.port
        passwords = urllib.request.HTTPPasswordMgrWithDefaultRealm()
        passwords.add_password(None, cls.url, USER, PASSWORD)
        cls.opener = urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(passwords))

    @classmethod
    def tearDownClass(cls):
        stop_process(cls.proc, 10)
        cls.desk.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def get(self, path, headers=(), timeout=20):
        request = urllib.request.Request(self.url + path, headers=dict(headers))
        with self.opener.open(request, timeout=timeout) as r:
            return r.status, r.headers.get("Content-Type"), r.read()

    def shape(self):
        status, kind, body = self.get("/cursor")
        self.assertEqual((status, kind), (200, "application/json"))
        return json.loads(body)

    def test_shape_is_a_png_with_its_hot_spot(self):
        s = self.shape()
        self.assertEqual(list(s), ["serial", "x", "y", "width", "height", "img"])
        self.assertGreater(s["serial"], 0)
        prefix = "data:image/png;base64,"
        self.assertTrue(s["img"].startswith(prefix))
        w, h, rows = decode_rgba_png(base64.b64decode(s["img"][len(prefix):], validate=True))
        self.assertEqual((w, h), (s["width"], s["height"]))
        self.assertTrue(0 <= s["x"] < w and 0 <= s["y"] < h)
        alphas = {row[i] for row in rows for i in range(3, len(row), 4)}
        self.assertIn(0, alphas)    # around the shape
        self.assertIn(255, alphas)  # the shape

    def test_only_signed_in_requests_of_this_site(self):
        cases = [
            # headers, with credentials, status expected
            ((), False, 401),
            ((("Origin", "http://evil.example"),), True, 403),
            ((("Sec-Fetch-Site", "cross-site"),), True, 403),
            ((("Sec-Fetch-Site", "same-origin"),), True, 200),
        ]
        for headers, signed_in, expected in cases:
            with self.subTest(headers=headers, signed_in=signed_in):
                request = urllib.request.Request(self.url + "/cursor", headers=dict(headers))
                opener = self.opener if signed_in else urllib.request.build_opener()
                try:
                    with opener.open(request, timeout=20) as r:
                        status = r.status
                except urllib.error.HTTPError as e:
                    status = e.code
                self.assertEqual(status, expected)

    def test_document_names_the_serial_and_a_new_shape_answers_the_wait(self):
        subprocess.run(["xdotool", "mousemove", "600", "400"], env=self.desk.env, check=True)
        self.desk.start_client(["xterm", "-geometry", "30x8+20+20", "-T", "qv-cursor-xterm"])
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^qv-cursor-xterm$"], env=self.desk.env,
                                   capture_output=True, text=True).stdout.strip()
            if found:
                break
            time.sleep(0.1)
        self.assertTrue(found, "the xterm did not appear")
        doc = json.loads(self.get("/json?reset")[2])
        self.assertEqual(doc["cursor"], self.shape()["serial"])
        before = self.shape()
        # Until nothing changes any more (the window manager draws the new xterm's frame on
        # its own time), and the wait goes on.
        for _ in range(40):
            try:
                self.get("/json", timeout=0.6)
            except (socket.timeout, TimeoutError, urllib.error.URLError):
                break
        else:
            self.fail("the desktop never settled")
        answer = {}

        def wait():
            start = time.monotonic()
            answer["doc"] = json.loads(self.get("/json")[2])
            answer["ms"] = (time.monotonic() - start) * 1000

        waiter = threading.Thread(target=wait)
        waiter.start()
        time.sleep(0.3)
        # The pointer onto the xterm: its text cursor is shown.
        subprocess.run(["xdotool", "mousemove", "60", "60"], env=self.desk.env, check=True)
        waiter.join(10)
        self.assertIn("doc", answer)
        after = self.shape()
        self.assertNotEqual(after["serial"], before["serial"])
        self.assertEqual(answer["doc"]["cursor"], after["serial"])
        self.assertNotEqual(after["img"], before["img"])


if __name__ == "__main__":
    unittest.main()
