"""Helpers of the HTTP tests: the scripted test server and a raw HTTP/1.x client.

TestServer runs qv-web-test-server (path from QV_WEB_TEST_SERVER) on a free loopback port;
RawConnection speaks HTTP over one socket, so header order and the connection state are seen
exactly as sent.
"""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from engine_process import TIMEOUT, EngineProcess  # noqa: E402


class TestServer(EngineProcess):
    def __init__(self, docdir, settings=None, program=None, x11_env=None, periods=None):
        """periods: the server's periods to shorten, as QV_TEST_PERIODS takes them."""
        binary = os.environ["QV_WEB_TEST_SERVER"]
        args = [binary] + (["--x11"] if x11_env else []) + [docdir]
        args += [settings, program] if settings else []
        env = x11_env
        if periods:
            env = dict(x11_env or os.environ, QV_TEST_PERIODS=periods)
        super().__init__(args, env=env)

    def status(self):
        return self.statuses.get(timeout=TIMEOUT)

    def options(self):
        words = self.command("options").split()[1:]
        return dict(zip(("canvas", "embed", "jpeg", "quality", "pixelformat", "grayscale"),
                        map(int, words)))

    def mouse_events(self):
        """The mouse events since the last call: (x, y, button, press), button 0 none, 1
        left, 2 middle, 3 right."""
        return [tuple(map(int, e.split(","))) for e in self.command("mouse").split()[1:]]


class Response:
    def __init__(self, status_line, headers, body, head_text):
        self.status_line = status_line
        self.status = int(status_line.split()[1])
        self.headers = headers          # [(name, value)] in the order sent
        self.body = body
        self.head_text = head_text      # the header block as sent, without the empty line

    def header(self, name):
        found = [v for n, v in self.headers if n.lower() == name.lower()]
        return found[-1] if found else None

    def header_names(self):
        return [n for n, _ in self.headers]


class ConnectionClosed(Exception):
    pass


class RawConnection:
    def __init__(self, port, timeout=TIMEOUT):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buf = b""

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def get(self, target, version="HTTP/1.1", headers=(), method="GET", body=b""):
        lines = [f"{method} {target} {version}", "Host: 127.0.0.1"]
        lines += [f"{n}: {v}" for n, v in headers]
        if body:
            lines.append(f"Content-Length: {len(body)}")
        self.send(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        return self.read_response(head_only=(method == "HEAD"))

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionClosed()
        self.buf += chunk

    def read_response(self, head_only=False):
        while b"\r\n\r\n" not in self.buf:
            self._fill()
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        text = head.decode("latin-1")
        lines = text.split("\r\n")
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.append((name, value.strip()))
        resp = Response(lines[0], headers, b"", text)
        length = int(resp.header("Content-Length") or 0)
        if not head_only:
            while len(self.buf) < length:
                self._fill()
            resp.body, self.buf = self.buf[:length], self.buf[length:]
        return resp

    def at_eof(self):
        """True when the server has closed or shut down its side (reads give nothing)."""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
                self.buf += chunk
        except ConnectionResetError:
            return True

    def close(self):
        self.sock.close()


class RawClient:
    """For a unittest.TestCase with a port: a connection of its own per call, closed after
    the test."""

    def conn(self):
        c = RawConnection(self.port)
        self.addCleanup(c.close)
        return c

    def get(self, target, **kw):
        return self.conn().get(target, **kw)


def wait_closed(conn, timeout, since=None):
    """Seconds until the server closes conn, reading anything it sends meanwhile, from since
    (a time.monotonic() reading) or from now."""
    start = time.monotonic() if since is None else since
    conn.sock.settimeout(timeout)
    try:
        conn.at_eof()
    except socket.timeout:
        return None
    return time.monotonic() - start
