"""A /json request that waits on a real X desktop is answered within one wait period of a
change drawn by an X client."""

import json
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402
from webtest import RawConnection, TestServer  # noqa: E402


class X11JsonWait(unittest.TestCase):
    def test_change_on_the_x_server_answers_the_wait(self):
        doc = tempfile.mkdtemp(prefix="qv-web-x11-")
        self.addCleanup(shutil.rmtree, doc)
        with XDesktop(800, 600) as desk:
            win = desk.test_window()
            xid = win.open("a", 40, 40, 300, 200, "336699")
            server = TestServer(doc, x11_env=desk.env)
            self.addCleanup(server.close)
            c = RawConnection(server.port)
            self.addCleanup(c.close)
            doc0 = json.loads(c.get("/json?reset").body)
            self.assertTrue(doc0["windows"])
            self.assertTrue(any(w.get("imgs") for w in doc0["windows"]))
            c.send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            time.sleep(0.35)
            c.sock.settimeout(0.05)
            with self.assertRaises(socket.timeout):
                c.sock.recv(1)  # nothing changed: waiting
            c.sock.settimeout(10)
            start = time.monotonic()
            win.do("fill a 10 10 20 20 ff0000")
            r = c.read_response()
            latency = time.monotonic() - start
            self.assertEqual(r.status, 200)
            changed = [w for w in json.loads(r.body)["windows"] if w.get("imgs")]
            self.assertTrue(changed)
            self.assertLess(latency, 1.0)  # one 100 ms wait period plus scheduling
            print(f"answered {latency * 1000:.0f} ms after the change (window {xid})")


if __name__ == "__main__":
    unittest.main()
