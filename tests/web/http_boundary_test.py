"""The HTTP boundary of the server against real clients (raw sockets, http.client, curl),
over the scripted desktop of the test server."""

import base64
import gzip
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import strict_png  # noqa: E402
from webtest import ConnectionClosed, RawClient, RawConnection, TestServer, wait_closed

CANVAS = b"<html><body>CANVAS PAGE</body></html>\n"
IMAGES = b"<html><body>IMAGES PAGE</body></html>\n"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_docdir(with_pages=True):
    root = tempfile.mkdtemp(prefix="qv-web-")
    doc = os.path.join(root, "App")
    os.makedirs(os.path.join(doc, "withindex"))
    if with_pages:
        write(os.path.join(doc, "client-canvas.htm"), CANVAS)
        write(os.path.join(doc, "client-images.htm"), IMAGES)
    write(os.path.join(doc, "t499.htm"), b"a" * 499)
    write(os.path.join(doc, "t500.htm"), b"a" * 500)
    write(os.path.join(doc, "big.js"), b"var x = 1;\n" * 200)
    write(os.path.join(doc, "withindex", "index.html"), b"INDEX")
    write(os.path.join(doc, "quorvel-server.ini"), b"[Data]\nPassword=secret\n")
    write(os.path.join(doc, "quorvel-server"), b"\x7fELF")
    write(os.path.join(root, "outside.txt"), b"OUTSIDE")
    os.symlink(os.path.join(root, "outside.txt"), os.path.join(doc, "link-out"))
    return root, doc


class ServerTest(RawClient, unittest.TestCase):
    """One test server over a scripted desktop holding one 200x100 window."""

    periods = None  # QV_TEST_PERIODS of the class's server

    @classmethod
    def setUpClass(cls):
        cls.root, cls.doc = make_docdir()
        cls.server = TestServer(cls.doc, os.path.join(cls.doc, "quorvel-server.ini"),
                                os.path.join(cls.doc, "quorvel-server"), periods=cls.periods)
        cls.port = cls.server.port
        cls.win = cls.server.window(10, 10, 210, 110)
        cls.server.fill(cls.win, 0, 0, 200, 100, "336699")  # a reset reports what is not white

    @classmethod
    def tearDownClass(cls):
        code = cls.server.close()
        shutil.rmtree(cls.root)
        assert code == 0, f"the test server ended with {code}"  # a sanitizer report, say

    def reset_options(self):
        self.assertEqual(self.get("/").status, 200)

    def drain(self):
        """Takes every pending change, so the next ordinary pass finds nothing."""
        self.get("/json?reset")


class Routing(ServerTest):
    def test_paths_fold_ascii_case_only(self):
        self.reset_options()
        for path in ("/json?reset", "/JSON?reset", "/Json?reset"):
            r = self.get(path)
            self.assertEqual(r.status, 200, path)
            self.assertEqual(r.header("Content-Type"), "application/x-javascript")
            self.assertIn(b'"hwnd":"%d"' % self.win, r.body)
        for path in ("/json/", "/%6Ason", "/json%20", "/key", "/key?code=65", "/img",
                     "/img?id=nothing", "/nothing"):
            self.assertEqual(self.get(path).status, 404, path)
        self.assertEqual(self.get("/").body, CANVAS)
        self.assertEqual(self.get("/?x=1").body, CANVAS)

    def test_reset_only_for_exact_params(self):
        self.reset_options()
        full = json.loads(self.get("/json?reset").body)
        part = [w for w in full["windows"] if w["hwnd"] == str(self.win)][0]["imgs"]
        self.assertEqual((part[0]["w"], part[0]["h"]), (200, 100))
        for params in ("RESET", "reset=1", "x&reset"):
            c = self.conn()
            c.send(f"GET /json?{params} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            time.sleep(0.3)  # the wait has run passes; a change now is a small one
            self.server.fill(self.win, 0, 0, 8, 8, "ff0000")
            doc = json.loads(c.read_response().body)
            imgs = [w for w in doc["windows"] if w["hwnd"] == str(self.win)][0]["imgs"]
            self.assertLess(sum(i["w"] * i["h"] for i in imgs), 200 * 100, params)
            self.server.fill(self.win, 0, 0, 8, 8, "336699")
            self.drain()

    def test_methods(self):
        c = self.conn()
        r = c.get("/t500.htm", method="HEAD")
        self.assertEqual((r.status, r.header("Content-Length")), (200, "500"))
        self.assertEqual(c.get("/t499.htm").body, b"a" * 499)  # same connection: no body came
        self.assertEqual(self.get("/", method="HEAD").status, 404)  # routes are GET only
        self.assertEqual(self.get("/json", method="HEAD").status, 404)
        self.assertEqual(self.get("/t499.htm", method="POST", body=b"a=1").status, 404)
        self.assertEqual(self.get("/../x", method="POST").status, 403)
        for method in ("DELETE", "PUT", "OPTIONS", "PATCH"):
            self.assertEqual(self.get("/", method=method).status, 501, method)
        r = self.get("/", method="get")
        self.assertEqual((r.status, r.body), (200, CANVAS))

    def test_static_files_and_their_bounds(self):
        self.assertEqual(self.get("/withindex").body, b"INDEX")
        self.assertEqual(self.get("/withindex/").body, b"INDEX")
        r = self.get("/big.js")
        self.assertEqual(r.header("Content-Type"), "application/javascript")
        for path in ("/../x", "/../outside.txt", "/%2e%2e/outside.txt", "/link-out"):
            self.assertEqual(self.get(path).status, 403, path)
        for path in ("/quorvel-server.ini", "/quorvel-server", "/QUORVEL-SERVER.INI",
                     "/withindex/../quorvel-server.ini"):
            r = self.get(path)
            self.assertEqual(r.status, 404, path)
            self.assertNotIn(b"secret", r.body)

    def test_curl_sees_the_same(self):
        url = f"http://127.0.0.1:{self.port}"
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                              "--path-as-is", url + "/../outside.txt"],
                             capture_output=True, text=True, timeout=10).stdout
        self.assertEqual(out, "403")
        out = subprocess.run(["curl", "-s", "-D", "-", "-H", "User-Agent: x", url + "/"],
                             capture_output=True, timeout=10).stdout
        self.assertIn(b"\r\nPragma: no-cache\r\nExpires: -1\r\n"
                      b"Content-Security-Policy: frame-ancestors 'self'\r\n"
                      b"X-Frame-Options: SAMEORIGIN\r\n\r\n" + CANVAS, out)


class ClientOptions(ServerTest):
    def test_page_and_options_per_query(self):
        msie = "Mozilla/4.0 (compatible; MSIE 8.0)"
        cases = [
            # query, user agent, page, options expected afterwards (subset)
            ("", "curl", CANVAS, dict(canvas=1, embed=1, jpeg=1, grayscale=0)),
            ("", msie, IMAGES, dict(canvas=0, embed=0)),
            ("canvas=true&embedimg=true", msie, CANVAS, dict(canvas=1, embed=1)),
            ("canvas=FALSE", "curl", IMAGES, dict(canvas=0)),
            ("canvas=no", "curl", CANVAS, dict(canvas=1)),
            ("Canvas=false", "curl", IMAGES, dict(canvas=0)),
            ("canvas=false&canvas=true", "curl", IMAGES, dict(canvas=0)),
            ("canvas=%66alse", "curl", CANVAS, dict(canvas=1)),
            ("embedimg=false", "curl", CANVAS, dict(embed=0)),
            ("png=True", "curl", CANVAS, dict(jpeg=0)),
            ("png=1", "curl", CANVAS, dict(jpeg=1)),
            ("quality=50", "curl", CANVAS, dict(quality=50)),
            ("", "curl", CANVAS, dict(quality=50)),
            ("quality=0x1F", "curl", CANVAS, dict(quality=31)),
            ("quality=abc", "curl", CANVAS, dict(quality=31)),
            ("quality=", "curl", CANVAS, dict(quality=31)),
            ("quality=-5", "curl", CANVAS, dict(quality=-5)),
            ("quality=80", "curl", CANVAS, dict(quality=80)),
            ("pixelformat=257", "curl", CANVAS, dict(pixelformat=1)),
            ("pixelformat=-1", "curl", CANVAS, dict(pixelformat=255)),
            ("pixelformat=x", "curl", CANVAS, dict(pixelformat=255)),
            ("pixelformat=0", "curl", CANVAS, dict(pixelformat=0)),
            ("grayscale=TRUE", "curl", CANVAS, dict(grayscale=1)),
            ("", "curl", CANVAS, dict(grayscale=0)),
        ]
        for query, agent, page, expected in cases:
            r = self.get("/?" + query if query else "/", headers=[("User-Agent", agent)])
            self.assertEqual((r.status, r.body), (200, page), (query, agent))
            self.assertEqual(r.header("Content-Type"), "text/html")
            opts = self.server.options()
            self.assertEqual({k: opts[k] for k in expected}, expected, (query, agent))
        r = self.get("/", headers=[("User-Agent", "a"), ("User-Agent", msie)])
        self.assertEqual(r.body, IMAGES)  # the last User-Agent header counts

    def test_image_fetched_once(self):
        self.get("/?embedimg=false&png=true")
        doc = json.loads(self.get("/json?reset").body)
        urls = [i["img"] for w in doc["windows"] for i in w.get("imgs", [])]
        self.assertTrue(urls)
        first = urls[0]
        self.assertTrue(first.startswith("/img?id="), first)
        r = self.get(first)
        self.assertEqual((r.status, r.header("Content-Type")), (200, "image/png"))
        width, height, _ = strict_png.decode(r.body)
        self.assertGreater(width * height, 0)
        self.assertEqual(int(r.header("Content-Length")), len(r.body))
        self.assertIsNone(r.header("Pragma"))
        self.assertEqual(self.get(first).status, 404)
        if len(urls) > 1:
            self.assertEqual(self.get(urls[1].replace("id=", "ID=")).status, 200)
        self.reset_options()


class Mouse(ServerTest):
    def test_mouse_actions(self):
        self.server.mouse_events()
        r = self.get("/mouse")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.head_text.split("\r\n")[1:],
                         ["Content-Type: text/html", "Content-Length: 0",
                          "Pragma: no-cache", "Expires: -1"])
        events = self.server.mouse_events()  # (x, y, button, press); button 3 is the right
        self.assertEqual(events, [(0, 0, 0, 0)])  # a move, to the top-left pixel
        self.get("/mouse?x=100&y=50&btn=2&action=down")
        events = self.server.mouse_events()
        self.assertEqual(events, [(100, 50, 3, 1)])  # a move and a right-button press

    def test_errors_close_without_answer(self):
        for query in ("btn=2147483647", "x=2147483647", "y=-2147483648"):
            c = self.conn()
            c.send(f"GET /mouse?{query} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            self.assertTrue(c.at_eof(), query)
            self.assertEqual(c.buf, b"", query)
        self.assertEqual(self.server.mouse_events(), [])
        self.assertEqual(self.get("/mouse?x=1").status, 200)  # the server goes on
        self.server.mouse_events()

    def test_cross_site_refused(self):
        host = f"127.0.0.1:{self.port}"
        refused = [[("Sec-Fetch-Site", "cross-site")], [("Origin", "http://evil.example")],
                   [("Origin", "null")]]
        for headers in refused:
            self.assertEqual(self.get("/mouse?x=5", headers=headers).status, 403, headers)
        self.assertEqual(self.server.mouse_events(), [])
        c = self.conn()
        c.send(f"GET /mouse?x=5 HTTP/1.1\r\nHost: {host}\r\nOrigin: http://{host}\r\n"
               "Sec-Fetch-Site: same-origin\r\n\r\n")
        self.assertEqual(c.read_response().status, 200)
        self.assertEqual(len(self.server.mouse_events()), 1)


class Compression(ServerTest):
    def test_bounds_and_accept_encoding(self):
        cases = [
            ("/t499.htm", "gzip, deflate", None),
            ("/t500.htm", "gzip, deflate", "deflate"),
            ("/t500.htm", "deflate", "deflate"),
            ("/t500.htm", "gzip", "gzip"),
            ("/t500.htm", "GZIP", None),
            ("/t500.htm", "identity", None),
        ]
        for path, accept, coding in cases:
            r = self.get(path, headers=[("Accept-Encoding", accept)])
            self.assertEqual(r.header("Content-Encoding"), coding, (path, accept))
            self.assertEqual(int(r.header("Content-Length")), len(r.body))
            body = r.body
            if coding == "deflate":
                body = zlib.decompress(body, -15)
            elif coding == "gzip":
                body = gzip.decompress(body)
            self.assertEqual(body, b"a" * (499 if "499" in path else 500))
            self.assertEqual(r.header_names()[-1] if coding else None,
                             "Content-Encoding" if coding else None)

    def test_frame_document_and_images(self):
        self.get("/?embedimg=true&png=true")
        r = self.get("/json?reset", headers=[("Accept-Encoding", "gzip, deflate")])
        self.assertGreater(len(zlib.decompress(r.body, -15)), 500)
        self.assertEqual(r.header("Content-Encoding"), "deflate")
        doc = json.loads(zlib.decompress(r.body, -15))
        embedded = [i["img"] for w in doc["windows"] for i in w.get("imgs", [])]
        self.assertTrue(embedded)
        for img in embedded:
            prefix = "data:image/png;base64,"
            self.assertTrue(img.startswith(prefix), img[:40])
            strict_png.decode(base64.b64decode(img[len(prefix):], validate=True))
        self.get("/?embedimg=false&png=true")
        r = self.get("/json?reset")
        url = json.loads(r.body)["windows"][-1]["imgs"][0]["img"]
        r = self.get(url, headers=[("Accept-Encoding", "gzip, deflate")])
        self.assertIsNone(r.header("Content-Encoding"))
        self.reset_options()

    def test_curl_decodes(self):
        out = subprocess.run(["curl", "-s", "--compressed",
                              f"http://127.0.0.1:{self.port}/big.js"],
                             capture_output=True, timeout=10).stdout
        self.assertEqual(out, b"var x = 1;\n" * 200)


class KeepAlive(ServerTest):
    def test_lines_and_the_hundredth_request(self):
        c = self.conn()
        for n in range(1, 101):
            r = c.get("/mouse", headers=[("Connection", "keep-alive")])
            self.assertEqual(r.status, 200)
            if n < 100:
                self.assertEqual(r.header("Connection"), "Keep-Alive", n)
                self.assertEqual(r.header("Keep-Alive"), f"timeout=10, max={100 - n}", n)
                self.assertEqual(r.header_names()[:4],
                                 ["Content-Type", "Connection", "Keep-Alive", "Content-Length"])
            else:
                self.assertEqual(r.header("Connection"), "Close")
                self.assertIsNone(r.header("Keep-Alive"))
        self.assertTrue(c.at_eof())
        self.server.mouse_events()

    def test_an_ntlm_message_never_uses_up_the_last_request(self):
        # The handshake's next message must come on this connection, so the hundredth
        # request leaves room for one more when it carries NTLM credentials.
        c = self.conn()
        for _ in range(99):
            c.get("/mouse", headers=[("Connection", "keep-alive")])
        r = c.get("/mouse", headers=[("Connection", "keep-alive"),
                                     ("Authorization", "NTLM TlRMTVNTUAABAAAAB4IIAAAAAAAAAAAAAAAAAAAAAAA=")])
        self.assertEqual(r.header("Connection"), "Keep-Alive")
        self.assertEqual(r.header("Keep-Alive"), "timeout=10, max=1")
        r = c.get("/mouse", headers=[("Connection", "keep-alive")])
        self.assertEqual(r.header("Connection"), "Close")
        self.assertTrue(c.at_eof())
        self.server.mouse_events()

    def test_versions_and_connection_values(self):
        cases = [
            ("HTTP/1.1", None, None, None, False),
            ("HTTP/1.1", "close", "Close", None, True),
            ("HTTP/1.1", "Keep-Alive", "Keep-Alive", "timeout=10, max=99", False),
            ("HTTP/1.0", None, None, None, True),
            ("HTTP/1.0", "keep-alive", "Keep-Alive", "timeout=10, max=99", False),
            ("HTTP/1.0", "close", None, None, True),
        ]
        for version, value, line, keep, closes in cases:
            c = self.conn()
            headers = [("Connection", value)] if value else []
            r = c.get("/t499.htm", version=version, headers=headers)
            self.assertEqual(r.status_line, f"{version} 200 OK")
            self.assertEqual((r.header("Connection"), r.header("Keep-Alive")), (line, keep),
                             (version, value))
            if closes:
                self.assertTrue(c.at_eof(), (version, value))
            else:
                self.assertEqual(c.get("/t499.htm", version=version, headers=headers).status,
                                 200)

    def test_http_client_reuses(self):
        hc = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        for _ in range(3):
            hc.request("GET", "/t499.htm")
            self.assertEqual(hc.getresponse().read(), b"a" * 499)
        hc.close()


class Failures(ServerTest):
    def test_quality_zero_closes_json_and_others_carry_on(self):
        self.get("/?quality=0")
        other = self.conn()
        self.assertEqual(other.get("/t499.htm").status, 200)
        c = self.conn()
        c.send("GET /json?reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertTrue(c.at_eof())
        self.assertEqual(c.buf, b"")
        self.assertEqual(other.get("/t499.htm").status, 200)  # still open, still served
        self.get("/?png=true&quality=0")  # PNG needs no quality
        self.assertEqual(self.get("/json?reset").status, 200)
        self.get("/?quality=80")
        self.assertEqual(self.get("/json?reset").status, 200)

    def test_region_of_many_rectangles(self):
        # 124 small windows in one row over a wide one: 1 + 125 + 1 rectangles remain, and
        # the wide window's whole visible picture is answered.
        base = self.server.window(0, 300, 1000, 340)
        self.server.fill(base, 0, 0, 1000, 40, "336699")
        holes = [self.server.window(2 + 8 * i, 310, 6 + 8 * i, 320) for i in range(124)]
        r = self.get("/json?reset")
        self.assertEqual(r.status, 200)
        doc = json.loads(r.body)
        listed = [w for w in doc["windows"] if w["hwnd"] == str(base)]
        self.assertEqual(len(listed), 1)
        self.assertTrue(listed[0].get("imgs"))
        for h in holes + [base]:
            self.server.command(f"close {h}")
        self.drain()

    def test_malformed_request_closes(self):
        c = self.conn()
        c.send("GARBAGE\r\n\r\n")
        self.assertTrue(c.at_eof())
        self.assertEqual(self.get("/t499.htm").status, 200)


class JsonWait(ServerTest):
    def waiting(self, params=""):
        c = self.conn()
        c.send(f"GET /json{params} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        return c

    def test_answered_within_one_wait_period_of_a_change(self):
        self.reset_options()
        self.drain()
        c = self.waiting()
        time.sleep(0.35)
        c.sock.settimeout(0.05)
        with self.assertRaises(socket.timeout):
            c.sock.recv(1)  # nothing changed: still waiting
        c.sock.settimeout(10)
        start = time.monotonic()
        self.server.fill(self.win, 20, 20, 30, 30, "00ff00")
        r = c.read_response()
        latency = time.monotonic() - start
        self.assertEqual(r.status, 200)
        self.assertEqual(r.header_names(),
                         ["Content-Type", "Content-Length", "Pragma", "Expires"])
        self.assertLess(latency, 1.0)  # one 100 ms wait period plus scheduling
        self.server.fill(self.win, 20, 20, 30, 30, "336699")
        self.drain()

    def test_newest_waiter_first_and_closed_waiters(self):
        self.reset_options()
        self.drain()
        older = self.waiting()
        time.sleep(0.2)
        gone = self.waiting()
        time.sleep(0.2)
        gone.close()  # ends its wait; the older one resumes
        newer = self.waiting()
        time.sleep(0.2)
        self.server.fill(self.win, 0, 0, 4, 4, "0000ff")
        self.assertEqual(newer.read_response().status, 200)
        older.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            older.sock.recv(1)
        older.sock.settimeout(10)
        self.server.fill(self.win, 0, 0, 4, 4, "336699")
        self.assertEqual(older.read_response().status, 200)
        self.assertEqual(self.get("/t499.htm").status, 200)

    def test_other_requests_served_while_waiting(self):
        self.drain()
        c = self.waiting()
        for _ in range(5):
            self.assertEqual(self.get("/mouse").status, 200)
        self.server.mouse_events()
        self.server.fill(self.win, 40, 40, 44, 44, "123456")
        self.assertEqual(c.read_response().status, 200)
        self.server.fill(self.win, 40, 40, 44, 44, "336699")
        self.drain()


class IdleLimit(ServerTest):
    # The idle limit and the sweep, shortened from 10 s and 5 s.
    KEEP_ALIVE = 1.5
    SWEEP = 0.5
    periods = f"keep-alive={int(KEEP_ALIVE * 1000)},idle-sweep={int(SWEEP * 1000)}"

    def test_idle_connections_close_between_the_limit_and_one_sweep_later(self):
        self.drain()
        # Each connection's time counts from before what it last sent (the server sees it
        # later), not from when its watcher starts, which under load is later still.
        since = {"idle": time.monotonic()}
        idle = self.conn()
        used = self.conn()
        since["used"] = time.monotonic()
        self.assertEqual(used.get("/t499.htm").status, 200)
        waiting = self.conn()
        since["waiting"] = time.monotonic()
        waiting.send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        results = {}

        def watch(name, c):
            results[name] = wait_closed(c, 20, since[name])

        threads = [threading.Thread(target=watch, args=(n, c))
                   for n, c in (("idle", idle), ("used", used), ("waiting", waiting))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name, seconds in results.items():
            self.assertIsNotNone(seconds, name)
            self.assertGreaterEqual(seconds, self.KEEP_ALIVE - 0.01, name)
            self.assertLessEqual(seconds, self.KEEP_ALIVE + self.SWEEP + 1.0, name)
        self.assertEqual(waiting.buf, b"")  # the closed wait was never answered
        self.assertEqual(self.get("/t499.htm").status, 200)

    def test_the_keep_alive_line_announces_the_limit_in_whole_seconds(self):
        r = self.conn().get("/mouse", headers=[("Connection", "keep-alive")])
        self.assertEqual(r.header("Keep-Alive"), "timeout=1, max=99")


class Lifecycle(unittest.TestCase):
    def test_missing_page_and_stop(self):
        root, doc = make_docdir(with_pages=False)
        server = TestServer(doc)
        try:
            win = server.window(0, 0, 50, 50)
            server.fill(win, 0, 0, 50, 50, "336699")
            c = RawConnection(server.port)
            self.addCleanup(c.close)
            r = c.get("/")
            self.assertEqual((r.status, r.header("Content-Type")), (200, "text/html"))
            lines = r.body.decode().split("\r\n")
            path = os.path.join(doc, "client-canvas.htm")
            self.assertEqual(lines[0], "<HTML><BODY>")
            self.assertEqual(lines[1], f"Unable to open '{path}'<BR>")
            self.assertTrue(lines[2].startswith("EFOpenError: "), lines[2])
            self.assertEqual(lines[3:], ["</BODY></HTML>", ""])
            waiting = RawConnection(server.port)
            self.addCleanup(waiting.close)
            waiting.get("/json?reset")
            waiting.send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            time.sleep(0.2)
            self.assertEqual(server.status(), "Listening on port %d" % server.port)
            server.command("stop")
            self.assertEqual(server.status(), "Server stopped")
            self.assertTrue(c.at_eof())
            self.assertTrue(waiting.at_eof())
            self.assertEqual(waiting.buf, b"")
            with self.assertRaises(OSError):
                RawConnection(server.port)
            # The port is taken by a listener of our own: the start fails as "in use".
            blocker = socket.socket()
            blocker.bind(("0.0.0.0", 0))
            blocker.listen(1)
            taken = blocker.getsockname()[1]
            server.command(f"start {taken}")
            self.assertEqual(server.status(),
                             f"**** Port {taken} already used by another application ****")
            blocker.close()
            server.command("start  abc ")
            self.assertEqual(server.status(), "**** ESocketException: Invalid port 'abc' ****")
        finally:
            self.assertEqual(server.close(), 0)
            shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main()
