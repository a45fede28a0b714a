"""The HTTP boundary of the real program, quorvel-server --headless, serving a real Xvfb
desktop: routing, the frame document of a real window, the client pages and their
compression, connection lines, refusals, and the files it never serves."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402
from webtest import RawClient  # noqa: E402

PROGRAM = os.environ.get("QV_PROGRAM")


def free_port():
    with socket.socket() as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


class HeadlessProgram(RawClient, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qv-web-program-")
        cls.desk = XDesktop(800, 600)
        # Also when the program does not start: class cleanups run after a failed setUpClass.
        cls.addClassCleanup(cls.desk.stop)
        cls.win = cls.desk.test_window()
        cls.win.open("a", 40, 40, 300, 200, "336699")
        cls.port = free_port()
        settings = os.path.join(cls.folder, "quorvel-server.ini")
        with open(settings, "w") as f:
            f.write(f"[Data]\nPort={cls.port}\n")
        env = dict(os.environ, DISPLAY=cls.desk.display, XDG_CONFIG_HOME=cls.folder)
        cls.proc = subprocess.Popen([PROGRAM, "--headless", "--settings", settings], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
        line = cls.proc.stderr.readline()
        assert line.startswith(f"Listening on port {cls.port}"), line

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.communicate(timeout=15)
        cls.desk.stop()
        shutil.rmtree(cls.folder)

    def test_frame_document_of_the_x_desktop(self):
        r = self.get("/JSON?reset")
        self.assertEqual(r.header_names(), ["Content-Type", "Content-Length", "Pragma", "Expires"])
        doc = json.loads(r.body)
        self.assertTrue(any(w.get("imgs") for w in doc["windows"]))
        c = self.conn()
        c.send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        time.sleep(0.3)
        self.win.do("fill a 10 10 20 20 ff0000")
        self.assertEqual(c.read_response().status, 200)

    def test_client_pages_compressed_per_accept_encoding(self):
        page = os.path.join(os.path.dirname(PROGRAM), "client-canvas.htm")
        with open(page, "rb") as f:
            expected = f.read()
        self.assertGreaterEqual(len(expected), 500)
        r = self.get("/", headers=[("Accept-Encoding", "gzip, deflate")])
        self.assertEqual(r.header("Content-Encoding"), "deflate")
        self.assertEqual(zlib.decompress(r.body, -15), expected)
        r = self.get("/", headers=[("Accept-Encoding", "GZIP")])
        self.assertEqual((r.header("Content-Encoding"), r.body), (None, expected))

    def test_connection_lines(self):
        c = self.conn()
        r = c.get("/mouse?x=5&y=5", headers=[("Connection", "keep-alive")])
        self.assertEqual(r.header("Keep-Alive"), "timeout=10, max=99")
        c = self.conn()
        r = c.get("/mouse?x=6&y=6", version="HTTP/1.0")
        self.assertIsNone(r.header("Connection"))
        self.assertTrue(c.at_eof())

    def test_refusals_and_files_never_served(self):
        cases = [("/key", "GET", 404), ("/img?id=none", "GET", 404), ("/json/", "GET", 404),
                 ("/../x", "GET", 403), ("/quorvel-server", "GET", 404),
                 ("/", "POST", 404), ("/", "DELETE", 501), ("/client-images.htm", "HEAD", 200)]
        for target, method, status in cases:
            self.assertEqual(self.get(target, method=method).status, status, (target, method))
        r = self.get("/mouse?x=1", headers=[("Sec-Fetch-Site", "cross-site")])
        self.assertEqual(r.status, 403)


if __name__ == "__main__":
    unittest.main()
