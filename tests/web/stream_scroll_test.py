"""A scroll over the viewer stream, read by the stream tests' WebSocket client: the moved
rows arrive as one copy, only the new rows as pixels, and the picture the operations draw,
in order, is the desktop's; scrolls that gather while updates are unacknowledged arrive
composed, as ordered copies."""

import shutil
import struct
import tempfile
import time
import unittest

from stream_test import Cache, WebSocket, read_update
from webtest import TestServer

W, H = 200, 100


class Viewer:
    """One stream and the picture its updates draw."""

    def __init__(self, test, token):
        self.ws = WebSocket(test.port, token, (f"Origin: http://localhost:{test.port}",))
        test.addCleanup(self.ws.close)
        test.assertEqual(self.ws.status, 101)
        self.cache, self.serial = Cache(), 0
        self.pictures = self.cache.picture

    def update(self, ack=True):
        op, data = self.ws.message()
        assert op == 2, op
        self.cache.copies, self.cache.rows = [], set()
        self.serial = read_update(data, self.cache)[0]
        if ack:
            self.ws.ack(self.serial)
        return self.cache.copies, self.cache.rows

    def settle(self, win, truth):
        """Updates until the picture of WIN is TRUTH (or 5 s), acknowledging each: whether it
        is, the copies and the rows drawn as pixels on the way."""
        copies, drawn = [], set()
        end = time.monotonic() + 5
        while self.pictures.get(win) != truth and time.monotonic() < end:
            c, d = self.update()
            copies += c
            drawn |= d
        return self.pictures.get(win) == truth, copies, drawn


class Scroll(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-stream-scroll-")
        with open(f"{cls.root}/client-canvas.htm", "w") as f:
            f.write("<html></html>")
        cls.server = TestServer(cls.root, periods="json-wait=20")
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        code = cls.server.close()
        shutil.rmtree(cls.root)
        assert code == 0, f"the test server ended with {code}"

    def setUp(self):
        # A window of its own per test: rows that all differ, as lines of text do.
        self.win = self.server.window(10, 10, 10 + W, 10 + H)
        self.truth = {}
        self.rows(0, H, 1)

    def tearDown(self):
        self.server.command(f"close {self.win}")

    def rows(self, top, bottom, seed):
        assert self.server.command(f"rows {self.win} 0 {top} {W} {bottom} {seed}") == "done"
        for y in range(top, bottom):
            for x in range(W):
                self.truth[(x, y)] = ((seed << 16) | y) & 0xFFFFFF

    def scroll_up(self, lines):
        """The window's rows move up by LINES, and as many new rows appear at the bottom."""
        assert self.server.command(f"scroll {self.win} 0 {lines} {W} {H} {-lines}") == "done"
        moved = {(x, y - lines): v for (x, y), v in self.truth.items() if y >= lines}
        self.truth.update(moved)
        self.rows(H - lines, H, 100 + lines)

    def test_a_scroll_is_one_copy_and_the_new_rows(self):
        viewer = Viewer(self, "one")
        self.assertTrue(viewer.settle(self.win, self.truth)[0])
        self.scroll_up(10)
        # The scroll and the new rows may reach the viewer in one update or in two.
        exact, copies, drawn = viewer.settle(self.win, self.truth)
        self.assertTrue(exact, "the drawn picture is not the desktop's")
        self.assertEqual(copies, [(0, 10, W, H - 10, 0, -10)])
        # Pixels only for the new rows (and the row above them: changed areas keep a margin
        # of one pixel at the top).
        self.assertTrue(drawn and min(drawn) >= H - 11, f"pixels drawn in rows {sorted(drawn)}")

    def test_scrolls_while_unacknowledged_arrive_as_ordered_copies(self):
        held, helper = Viewer(self, "held"), Viewer(self, "helper")
        self.assertTrue(held.settle(self.win, self.truth)[0])
        self.assertTrue(helper.settle(self.win, self.truth)[0])
        # Two updates outstanding: what follows gathers in the held viewer's pending set,
        # while the helper, acknowledging, keeps the passes going. The helper settles after
        # every scroll, so that each is a pass of its own (two scrolls in one pass are one
        # longer move); a pass may come between a scroll and its new rows, so the held
        # viewer's two updates may hold one copy or two.
        copies = []
        for lines in (7, 5):
            self.scroll_up(lines)
            self.assertTrue(helper.settle(self.win, self.truth)[0], "the helper's picture")
            copies += held.update(ack=False)[0]
        for lines in (3, 4, 6):
            self.scroll_up(lines)
            self.assertTrue(helper.settle(self.win, self.truth)[0], "the helper's picture")
        held.ws.ack(held.serial)
        exact, more, _ = held.settle(self.win, self.truth)
        self.assertTrue(exact, "the composed copies drew another picture")
        self.assertEqual([c[5] for c in copies + more], [-7, -5, -3, -4, -6])
        self.assertGreaterEqual(len(more), 3, "the scrolls held back came as separate copies")


if __name__ == "__main__":
    unittest.main()
