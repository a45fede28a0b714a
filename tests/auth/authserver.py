"""The authentication test server (qv-auth-test-server) and small HTTP helpers for the tests
with real clients."""

import hashlib
import http.client
import os
import queue
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from engine_process import TIMEOUT, EngineProcess  # noqa: E402


class AuthServer(EngineProcess):
    def __init__(self, docdir):
        binary = os.environ["QV_AUTH_TEST_SERVER"]
        env = dict(os.environ)
        # The server loads its own crypto providers; it must not depend on this setting.
        env.pop("OPENSSL_CONF", None)
        super().__init__([binary, docdir], env=env)
        self.url = f"http://127.0.0.1:{self.port}"

    def auth(self, mode, user="", password="", user_file=""):
        assert self.command(f"auth {mode}\t{user}\t{password}\t{user_file}") == "done"

    def advance(self, ms):
        assert self.command(f"advance {ms}") == "done"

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
