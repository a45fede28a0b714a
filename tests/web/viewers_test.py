"""Viewers that name themselves (header X-Quorvel-Viewer): every viewer gets every change,
bad tokens, new, expired and dropped viewers, against the scripted desktop of the test
server, read by plain HTTP clients and a strict PNG reader."""

import base64
import json
import os
import shutil
import socket
import tempfile
import threading
import time
import unittest

from webtest import ConnectionClosed, RawConnection, TestServer

import strict_png  # noqa: E402 - tests/support, on the path through webtest

HEADER = "X-Quorvel-Viewer"


def window_pixels(doc, hwnd):
    """{(x, y): colour} in window coordinates of every part of hwnd in a document."""
    out = {}
    for w in json.loads(doc)["windows"]:
        if w["hwnd"] != str(hwnd):
            continue
        for img in w.get("imgs", []):
            head, data = img["img"].split(",", 1)
            assert head == "data:image/png;base64", head
            width, height, rgb = strict_png.decode(base64.b64decode(data, validate=True))
            assert (width, height) == (img["w"], img["h"])
            for y in range(height):
                for x in range(width):
                    r, g, b = rgb[3 * (y * width + x):3 * (y * width + x) + 3]
                    out[(img["x"] + x, img["y"] + y)] = (r << 16) | (g << 8) | b
    return out


class ViewerTest(unittest.TestCase):
    periods = None

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-viewers-")
        with open(os.path.join(cls.root, "client-canvas.htm"), "w") as f:
            f.write("<html></html>")
        cls.server = TestServer(cls.root, periods=cls.periods)
        cls.port = cls.server.port
        cls.win = cls.server.window(10, 10, 210, 110)
        cls.server.fill(cls.win, 0, 0, 200, 100, "336699")
        c = RawConnection(cls.port)
        assert c.get("/?png=true&embedimg=true").status == 200
        c.close()

    @classmethod
    def tearDownClass(cls):
        code = cls.server.close()
        shutil.rmtree(cls.root)
        assert code == 0, f"the test server ended with {code}"

    def conn(self):
        c = RawConnection(self.port)
        self.addCleanup(c.close)
        return c

    def ask(self, c, token, reset=False, query=None):
        if query is None:
            query = "?reset" if reset else ""
        c.send(f"GET /json{query} HTTP/1.1\r\nHost: localhost\r\n{HEADER}: {token}\r\n\r\n")

    def answer(self, c, token, reset=False):
        self.ask(c, token, reset)
        r = c.read_response()
        self.assertEqual(r.status, 200)
        return r.body

    def assert_waits(self, c, seconds=0.3):
        c.sock.settimeout(seconds)
        with self.assertRaises(socket.timeout):
            c.sock.recv(1)
        c.sock.settimeout(10)


class Tokens(ViewerTest):
    def test_tokens_that_are_not_1_to_64_of_the_alphabet_are_refused(self):
        for token in ["", "a" * 65, "a b", "a.b", "a/b", "a=", "\u00e4"]:
            c = self.conn()
            c.send(f"GET /json HTTP/1.1\r\nHost: localhost\r\n{HEADER}: {token}\r\n\r\n".encode("utf-8"))
            self.assertEqual(c.read_response().status, 400, repr(token))
        for token in ["a" * 64, "Az09_-", "x"]:
            self.assertEqual(self.answer(self.conn(), token)[:1], b"{", token)


class Delivery(ViewerTest):
    def test_a_new_viewer_gets_the_whole_picture_then_only_changes(self):
        c = self.conn()
        whole = window_pixels(self.answer(c, "fresh1"), self.win)
        self.assertEqual(len(whole), 200 * 100)
        self.assertEqual(set(whole.values()), {0x336699})
        self.ask(c, "fresh1")
        self.assert_waits(c)
        self.server.fill(self.win, 8, 8, 12, 12, "ff0000")
        changed = window_pixels(c.read_response().body, self.win)
        self.assertEqual(changed[(8, 8)], 0xff0000)
        self.assertLess(len(changed), 200 * 100)
        self.server.fill(self.win, 8, 8, 12, 12, "336699")

    def test_a_reset_is_the_viewers_own(self):
        a, b = self.conn(), self.conn()
        self.answer(a, "own-a")
        self.answer(b, "own-b")
        self.assertEqual(len(window_pixels(self.answer(a, "own-a", reset=True), self.win)),
                         200 * 100)
        self.ask(b, "own-b")
        self.assert_waits(b)  # the other viewer has nothing new

    def test_reset_is_one_item_among_others_of_the_query(self):
        # The pages name themselves in every request's query.
        cases = [("?reset", True), ("?reset&page=p1", True), ("?page=p1&reset", True),
                 ("?page=p1", False), ("?resets", False), ("?page=reset1", False)]
        for i, (query, whole) in enumerate(cases):
            with self.subTest(query=query):
                c, token = self.conn(), "query%d" % i
                self.answer(c, token)
                self.ask(c, token, query=query)
                if whole:
                    self.assertEqual(len(window_pixels(c.read_response().body, self.win)), 200 * 100)
                else:
                    self.assert_waits(c)

    def test_after_a_failed_pass_every_viewer_gets_the_whole_picture(self):
        a, b = self.conn(), self.conn()
        self.answer(a, "failed-a")
        self.answer(b, "failed-b")
        options = self.conn()
        self.assertEqual(options.get("/?png=false&quality=0&embedimg=true").status, 200)
        try:
            self.ask(a, "failed-a")
            self.assert_waits(a)
            self.server.fill(self.win, 4, 4, 12, 12, "00ff00")
            # A JPEG quality of 0 cannot encode: the pass fails, the waiting request ends
            # unanswered.
            with self.assertRaises(ConnectionClosed):
                a.read_response()
        finally:
            self.assertEqual(options.get("/?png=true&embedimg=true").status, 200)
        # The other viewer did not wait then, and is not told less.
        self.assertEqual(len(window_pixels(self.answer(b, "failed-b"), self.win)), 200 * 100)
        self.server.fill(self.win, 4, 4, 12, 12, "336699")

    def test_twenty_viewers_each_get_every_one_of_fifty_changes(self):
        tokens = ["poller%02d" % i for i in range(20)]
        seen = {t: {} for t in tokens}
        stop = threading.Event()
        errors = []

        def poll(token):
            try:
                c = RawConnection(self.port)
                c.sock.settimeout(10)
                while not stop.is_set():
                    self.ask(c, token)
                    for (x, y), v in window_pixels(c.read_response().body, self.win).items():
                        seen[token].setdefault((x, y), set()).add(v)
                c.close()
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append("%s: %r" % (token, e))

        threads = [threading.Thread(target=poll, args=(t,)) for t in tokens]
        for t in threads:
            t.start()
        time.sleep(0.3)
        changes = []
        for i in range(50):
            x, y = 8 * (i % 25), 8 * (i // 25) + 40
            colour = 0x100000 + i * 0x010203
            self.server.fill(self.win, x, y, x + 4, y + 4, "%06x" % colour)
            changes.append(((x, y), colour))
            time.sleep(0.02)
        time.sleep(1.0)
        stop.set()
        self.server.fill(self.win, 0, 0, 200, 100, "336699")  # ends every wait
        for t in threads:
            t.join(20)
        self.assertEqual(errors, [])
        for token in tokens:
            missed = [c for c in changes if c[1] not in seen[token].get(c[0], set())]
            self.assertEqual(missed, [], token)


class Shared(ViewerTest):
    def test_requests_without_a_token_still_get_every_change_beside_viewers(self):
        """The old rule's requests form one shared viewer: the passes run for viewers with
        tokens must not take its changes away."""
        legacy = self.conn()
        legacy.get("/json?reset")
        seen, stop, errors = {}, threading.Event(), []

        def poll_legacy():
            try:
                legacy.sock.settimeout(10)
                while not stop.is_set():
                    legacy.send("GET /json HTTP/1.1\r\nHost: localhost\r\n\r\n")
                    for (x, y), v in window_pixels(legacy.read_response().body, self.win).items():
                        seen.setdefault((x, y), set()).add(v)
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(repr(e))

        def poll_viewer(token):
            try:
                c = RawConnection(self.port)
                c.sock.settimeout(10)
                while not stop.is_set():
                    self.ask(c, token)
                    c.read_response()
                c.close()
            except Exception as e:  # noqa: BLE001
                errors.append(repr(e))

        threads = [threading.Thread(target=poll_legacy)] + [
            threading.Thread(target=poll_viewer, args=("beside%d" % i,)) for i in range(3)]
        for t in threads:
            t.start()
        time.sleep(0.3)
        changes = []
        for i in range(20):
            x, y = 8 * i, 70
            colour = 0x200000 + i * 0x030507
            self.server.fill(self.win, x, y, x + 4, y + 4, "%06x" % colour)
            changes.append(((x, y), colour))
            time.sleep(0.05)
        time.sleep(1.0)
        stop.set()
        self.server.fill(self.win, 0, 0, 200, 100, "336699")
        for t in threads:
            t.join(20)
        self.assertEqual(errors, [])
        missed = [c for c in changes if c[1] not in seen.get(c[0], set())]
        self.assertEqual(missed, [])


class Lifetime(ViewerTest):
    periods = "viewer-lifetime=300"

    def test_an_expired_viewer_gets_the_whole_picture(self):
        c = self.conn()
        self.answer(c, "brief")
        time.sleep(0.5)
        self.answer(self.conn(), "other")  # a request lets the expired go
        self.assertEqual(len(window_pixels(self.answer(c, "brief"), self.win)), 200 * 100)

    def test_the_65th_viewer_drops_the_longest_idle(self):
        conns = []
        for i in range(65):
            c = self.conn()
            self.answer(c, "many%02d" % i)
            conns.append(c)
        # The first was dropped for the 65th: it is new again and gets everything; the
        # second is still known, and waits for a change.
        self.ask(conns[1], "many01")
        self.assert_waits(conns[1])
        self.assertEqual(len(window_pixels(self.answer(conns[0], "many00"), self.win)), 200 * 100)
        self.server.fill(self.win, 0, 0, 2, 2, "00ff00")
        self.assertEqual(window_pixels(conns[1].read_response().body, self.win)[(0, 0)], 0x00ff00)
        self.server.fill(self.win, 0, 0, 2, 2, "336699")


if __name__ == "__main__":
    unittest.main()
