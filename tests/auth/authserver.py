"""The authentication test server (qv-auth-test-server) and small HTTP helpers for the tests
with real clients."""

import hashlib
import http.client
import os
import queue
import re
import subprocess
import threading

TIMEOUT = 10.0


class AuthServer:
    def __init__(self, docdir):
        binary = os.environ["QV_AUTH_TEST_SERVER"]
        env = dict(os.environ)
        # The server loads its own crypto providers; it must not depend on this setting.
        env.pop("OPENSSL_CONF", None)
        self.proc = subprocess.Popen([binary, docdir], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1, env=env)
        self.statuses = queue.Queue()
        self._replies = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        line = self._replies.get(timeout=TIMEOUT)
        assert line.startswith("port "), line
        self.port = int(line.split()[1])
        self.url = f"http://127.0.0.1:{self.port}"

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            if line.startswith("status "):
                self.statuses.put(line[7:])
            else:
                self._replies.put(line)

    def command(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return self._replies.get(timeout=TIMEOUT)

    def auth(self, mode, user="", password="", user_file=""):
        assert self.command(f"auth {mode}\t{user}\t{password}\t{user_file}") == "done"

    def advance(self, ms):
        assert self.command(f"advance {ms}") == "done"

    def window(self, left, top, right, bottom):
        return int(self.command(f"window {left} {top} {right} {bottom}").split()[1])

    def fill(self, handle, left, top, right, bottom, colour):
        assert self.command(f"fill {handle} {left} {top} {right} {bottom} {colour}") == "done"

    def passes(self):
        return int(self.command("passes").split()[1])

    def mouse_events(self):
        return int(self.command("mouse").split()[1])

    def drain_statuses(self):
        out = []
        while True:
            try:
                out.append(self.statuses.get_nowait())
            except queue.Empty:
                return out

    def next_status(self):
        return self.statuses.get(timeout=TIMEOUT)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(TIMEOUT)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


class Connection:
    """One keep-alive connection: NTLM handshakes and replays need to pick the connection."""

    def __init__(self, server):
        self.conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=TIMEOUT)

    def get(self, target, authorization=None, headers=None):
        h = dict(headers or {})
        if authorization:
            h["Authorization"] = authorization
        self.conn.request("GET", target, headers=h)
        r = self.conn.getresponse()
        body = r.read()
        return r.status, r.getheader("WWW-Authenticate"), body

    def close(self):
        self.conn.close()


def digest_params(challenge):
    assert challenge.startswith("Digest "), challenge
    pairs = re.findall(r'(\w+)=(?:"([^"]*)"|([^\s,]*))', challenge[7:])
    return {k: quoted or bare for k, quoted, bare in pairs}


def digest_header(challenge, user, password, method, uri, nc=1, cnonce="c0ffee42"):
    p = digest_params(challenge)
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
    ha1 = md5(f"{user}:{p['realm']}:{password}")
    ha2 = md5(f"{method}:{uri}")
    count = f"{nc:08x}"
    response = md5(f"{ha1}:{p['nonce']}:{count}:{cnonce}:auth:{ha2}")
    return (f'Digest username="{user}", realm="{p["realm"]}", nonce="{p["nonce"]}", '
            f'uri="{uri}", qop=auth, nc={count}, cnonce="{cnonce}", response="{response}", '
            f'opaque="{p["opaque"]}", algorithm=MD5')
