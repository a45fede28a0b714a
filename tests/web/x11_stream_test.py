"""The viewer stream on a real X desktop, read by this test's own reader (Python's zlib for
the stream's compression context, strict decoders for the pixels): after many updates of
recolours and lines of text, the picture the reader drew equals the X server's screenshot."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402
from webtest import TestServer  # noqa: E402
from stream_test import WebSocket, read_update  # noqa: E402


def root_screenshot(env):
    """{(x, y): 0xRRGGBB} of the root window, from xwd (ZPixmap, 32 bits a pixel)."""
    raw = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True,
                         check=True).stdout
    head = struct.unpack(">25I", raw[:100])
    size, fmt, width, height, order, bpp, stride, ncolours = (
        head[0], head[2], head[4], head[5], head[7], head[11], head[12], head[19])
    assert fmt == 2 and bpp == 32, (fmt, bpp)
    pixels = raw[size + ncolours * 12:]
    endian = "<" if order == 0 else ">"
    return width, height, lambda x, y: struct.unpack_from(endian + "I", pixels,
                                                          y * stride + x * 4)[0] & 0xFFFFFF


class X11Stream(unittest.TestCase):
    def test_the_reader_equals_the_screenshot_after_many_updates(self):
        doc = tempfile.mkdtemp(prefix="qv-web-x11-stream-")
        self.addCleanup(shutil.rmtree, doc)
        with XDesktop(640, 480) as desk:
            win = desk.test_window()
            win.open("a", 40, 40, 320, 220, "ffffff")
            server = TestServer(doc, x11_env=desk.env)
            self.addCleanup(server.close)
            ws = WebSocket(server.port, "x11stream", (f"Origin: http://localhost:{server.port}",))
            self.addCleanup(ws.close)
            self.assertEqual(ws.status, 101)
            windows = {}

            def settle(quiet=0.5):
                """Reads and acknowledges updates until none comes for quiet seconds."""
                while True:
                    ws.sock.settimeout(quiet)
                    try:
                        op, data = ws.message()
                    except TimeoutError:
                        return
                    finally:
                        ws.sock.settimeout(10)
                    self.assertEqual(op, 2)
                    serial, _, listed, _, _, _ = read_update(data, ws.cache)
                    if listed:
                        windows.clear()
                        windows.update({int(w["hwnd"]) & 0xFFFFFFFF: w
                                        for w in json.loads(listed)["windows"]})
                    ws.ack(serial)

            settle()
            for i in range(40):
                # Lines of text typed one after another, and recolours under them.
                y = 14 + (i % 14) * 14
                if i % 14 == 0:
                    win.do(f"fill a 0 0 320 220 {['ffffff', 'e0f0ff', 'fff0e0'][i // 14 % 3]}")
                win.do(f"text a 4 {y} line {i:02d}: the quick brown fox jumps")
                if i % 5 == 4:
                    win.do(f"fill a {200 + i % 7 * 10} {i % 11 * 15} 40 30 {i * 0x050301:06x}")
                settle(0.05)
            settle()
            top, left, top_y, width, height = win.frame("a")
            ours = [h for h, w in windows.items()
                    if (w["left"], w["top"], w["width"], w["height"]) == (left, top_y, width, height)]
            self.assertEqual(len(ours), 1, (windows, (left, top_y, width, height)))
            picture = ws.cache.picture[ours[0]]
            sw, sh, pixel = root_screenshot(desk.env)
            wrong = [(x, y) for y in range(height) for x in range(width)
                     if 0 <= left + x < sw and 0 <= top_y + y < sh and
                     picture.get((x, y)) != pixel(left + x, top_y + y)]
            self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels differ")
            formats = {f for f, _ in ws.cache.formats}
            self.assertIn(6, formats)  # text went as palettes
            print(f"{ws.cache.serial} updates, exact over {width * height} pixels; formats {formats}")


if __name__ == "__main__":
    unittest.main()
