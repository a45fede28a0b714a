"""The parts of the long-poll beside open streams: while only streams are open the capture
passes encode none (the test server counts the parts the passes make), and a long-poll
viewer that arrives later, with a token or without, still gets exactly the desktop's
pixels, read by a plain HTTP client and a strict PNG reader."""

import unittest

from stream_test import StreamTest, read_update
from viewers_test import HEADER, window_pixels
from webtest import RawConnection

W, H = 200, 100


class PartsTest(StreamTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Lossless long-poll parts, embedded in the document: the pixels can be compared.
        c = RawConnection(cls.port)
        assert c.get("/?png=true&embedimg=true").status == 200
        c.close()
        cls.picture = {(x, y): 0x336699 for y in range(H) for x in range(W)}

    def pass_parts(self):
        return int(self.server.command("passparts").split()[1])

    def paint(self, left, top, right, bottom, colour):
        self.server.fill(self.win, left, top, right, bottom, f"{colour:06x}")
        for y in range(top, bottom):
            for x in range(left, right):
                self.picture[(x, y)] = colour

    def stream(self, token):
        ws = self.open(token, (f"Origin: http://localhost:{self.port}",))
        update = self.first(ws)  # serial first, the pixels drawn fourth
        self.assertEqual(update[3][self.win], self.picture)
        ws.ack(update[0])
        return ws

    def stream_shows(self, ws, rect):
        """Reads updates until the stream has drawn rect of the picture; acknowledges each."""
        left, top, right, bottom = rect
        for _ in range(20):
            op, data = ws.message()
            self.assertEqual(op, 2)
            serial = read_update(data, ws.cache)[0]
            ws.ack(serial)
            drawn = ws.cache.picture.get(self.win, {})
            if all(drawn.get((x, y)) == self.picture[(x, y)]
                   for y in range(top, bottom) for x in range(left, right)):
                return
        self.fail(f"the stream never showed {rect}")

    def long_poll(self, c, token=None, query=""):
        """The next document of a /json viewer: with a token, or the shared one without."""
        named = f"{HEADER}: {token}\r\n" if token else ""
        c.send(f"GET /json{query} HTTP/1.1\r\nHost: localhost\r\n{named}\r\n")
        r = c.read_response()
        self.assertEqual(r.status, 200)
        return window_pixels(r.body, self.win)

    def assert_shows_picture(self, got):
        for point, colour in got.items():
            self.assertEqual(colour, self.picture[point], point)


class StreamAlone(PartsTest):
    def test_changes_reach_the_stream_without_a_part_made(self):
        ws = self.stream("alone")
        before = self.pass_parts()
        for i, colour in enumerate([0xFF0000, 0x00FF00, 0x123456, 0xFEDCBA]):
            rect = (10 * i, 5 * i, 10 * i + 30, 5 * i + 20)
            self.paint(*rect, colour)
            self.stream_shows(ws, rect)
        self.assertEqual(self.pass_parts(), before)


class TokenJoins(PartsTest):
    def test_a_viewer_with_a_token_gets_the_whole_picture_then_every_change(self):
        ws = self.stream("beside-token")
        self.paint(0, 0, 40, 30, 0xAA0000)
        self.stream_shows(ws, (0, 0, 40, 30))
        c = RawConnection(self.port)
        self.addCleanup(c.close)
        whole = self.long_poll(c, "joiner")
        self.assertEqual(whole, self.picture)
        # Now parts are made for it, and each change reaches both.
        for rect, colour in [((50, 10, 90, 60), 0x00BB00), ((5, 5, 15, 15), 0x0000CC)]:
            self.paint(*rect, colour)
            self.stream_shows(ws, rect)
            got = self.long_poll(c, "joiner")
            self.assertIn(rect[:2], got)
            self.assert_shows_picture(got)
        self.assertGreater(self.pass_parts(), 0)


class SharedJoins(PartsTest):
    def test_the_shared_viewer_gets_what_changed_while_it_did_not_wait(self):
        c = RawConnection(self.port)
        self.addCleanup(c.close)
        ws = self.stream("beside-shared")
        self.assertEqual(self.long_poll(c, query="?reset"), self.picture)
        # Changes while only the stream waits: taken into the reference, no part made, and
        # still owed to the shared viewer of requests without a token.
        before = self.pass_parts()
        changes = [((100, 40, 160, 90), 0x5500AA), ((120, 0, 200, 20), 0x00AAAA)]
        for rect, colour in changes:
            self.paint(*rect, colour)
            self.stream_shows(ws, rect)
        self.assertEqual(self.pass_parts(), before)
        got = self.long_poll(c)
        for rect, _ in changes:
            left, top, right, bottom = rect
            for point in [(left, top), (right - 1, bottom - 1)]:
                self.assertIn(point, got)
        self.assert_shows_picture(got)
        # A reset while the stream is open is the whole picture again, exact.
        self.assertEqual(self.long_poll(c, query="?reset"), self.picture)


if __name__ == "__main__":
    unittest.main()
