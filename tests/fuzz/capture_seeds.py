"""Records real requests of curl, Python and Chromium against the headless program on a
private Xvfb and writes them as seeds of the fuzz targets (tests/fuzz/corpus/<target>/).

    python3 tests/fuzz/capture_seeds.py <build>/bin/quorvel-server

A recording relay on loopback stands between the clients and the program and keeps every
byte a client sends. Loopback only; every process started here is stopped by PID.
"""

import base64
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import http.client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xdesktop import XDesktop, stop_process  # noqa: E402

CORPUS = os.path.join(HERE, "corpus")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Relay:
    """Accepts on a loopback port, forwards to the program, records what clients send."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.streams = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target_port))
            record = bytearray()
            with self.lock:
                self.streams.append(record)
            threading.Thread(target=self._pipe, args=(client, server, record), daemon=True).start()
            threading.Thread(target=self._pipe, args=(server, client, None), daemon=True).start()

    @staticmethod
    def _pipe(src, dst, record):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                if record is not None:
                    record.extend(data)
                dst.sendall(data)
        except OSError:
            pass
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        self.sock.close()


class Program:
    def __init__(self, program, folder, display, auth, user_file=None):
        self.port = free_port()
        ini = os.path.join(folder, "quorvel-server.ini")
        with open(ini, "w") as f:
            f.write("[Data]\nPort=%d\nUser=user\nPassword=secret\nAuthentication=%s\n"
                    % (self.port, auth))
            if user_file:
                f.write("NtlmUserFile=%s\n" % user_file)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=folder)
        self.proc = subprocess.Popen([program, "--headless", "--settings", ini], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        while True:
            line = self.proc.stderr.readline()
            if not line:
                raise RuntimeError("the program ended before listening")
            if line.startswith("Listening on port"):
                break
        threading.Thread(target=self.proc.stderr.read, daemon=True).start()

    def stop(self):
        stop_process(self.proc, 15)


def run(argv, timeout=20):
    subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout)


def plain_clients(base):
    run(["curl", "-s", "--max-time", "5", base + "/"])
    run(["curl", "-s", "--compressed", "--max-time", "5", base + "/json?reset",
         base + "/mouse?x=100&y=50&btn=2&action=down", base + "/img?id=1_2_3"])
    run(["curl", "-s", "-0", "-H", "Connection: keep-alive", "--max-time", "5",
         base + "/?canvas=false&png=true&quality=50", base + "/../x"])
    run(["curl", "-s", "-I", "--max-time", "5", base + "/qv-client.css"])
    run(["curl", "-s", "-X", "POST", "--data", "a=1&b=2", "--max-time", "5", base + "/mouse"])
    with urllib.request.urlopen(base + "/?embedimg=false&grayscale=true", timeout=5) as r:
        r.read()
    c = http.client.HTTPConnection("127.0.0.1", int(base.rsplit(":", 1)[1]), timeout=5)
    try:
        for path in ("/json?reset", "/mouse?x=1&y=2&btn=0&action=move", "/key?code=65",
                     "/client-images.htm"):
            c.request("GET", path, headers={"Accept-Encoding": "gzip, deflate"})
            c.getresponse().read()
    finally:
        c.close()
    profile = tempfile.mkdtemp(prefix="qv-seed-chromium-")
    try:
        run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
             "--timeout=4000", "--dump-dom", base + "/"], timeout=60)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def save(target, data, prefix):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    name = "%s-%s" % (prefix, hashlib.sha1(data).hexdigest()[:12])
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def authorizations(stream):
    for line in stream.split(b"\r\n"):
        if line.lower().startswith(b"authorization:"):
            yield line.split(b":", 1)[1].strip()


def main():
    program = sys.argv[1]
    # The test window program of the same build.
    os.environ.setdefault("QV_TEST_WINDOW",
                          os.path.join(os.path.dirname(os.path.abspath(program)), "qv-test-window"))
    streams = []
    with XDesktop(800, 600, window_manager=False) as desk, \
            tempfile.TemporaryDirectory(prefix="qv-seeds-") as folder:
        # A window, so that /json?reset has a picture to answer.
        win = desk.test_window()
        win.open("seed", 10, 10, 200, 100, "ff0000")
        win.do("gradient seed")
        users = os.path.join(folder, "users")
        with open(users, "w") as f:
            f.write("WORKGROUP:user:secret\n")
        for auth in ("None", "Digest", "NTLM"):
            prog = Program(program, folder, desk.display, auth, users)
            relay = Relay(prog.port)
            base = "http://127.0.0.1:%d" % relay.port
            try:
                if auth == "None":
                    plain_clients(base)
                elif auth == "Digest":
                    run(["curl", "-s", "--digest", "-u", "user:secret", "--max-time", "5",
                         base + "/mouse?x=3&y=4", base + "/json?reset"])
                    mgr = urllib.request.HTTPPasswordMgrWithDefaultRealm()
                    mgr.add_password(None, base, "user", "secret")
                    opener = urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(mgr))
                    with opener.open(base + "/?png=true", timeout=5) as r:
                        r.read()
                else:
                    run(["curl", "-s", "--ntlm", "-u", "WORKGROUP\\user:secret", "--max-time", "5",
                         base + "/mouse?x=5&y=6", base + "/"])
                time.sleep(0.5)
            finally:
                relay.close()
                prog.stop()
            streams += [bytes(s) for s in relay.streams if s]

    for s in streams:
        save("fuzz_http_connection", b"\x00" + s, "real")
        for value in authorizations(s):
            scheme, _, rest = value.partition(b" ")
            if scheme.lower() == b"digest":
                save("fuzz_digest_header", b"\x00" + value, "real")
            elif scheme.lower() == b"ntlm":
                message = base64.b64decode(rest)
                if message[8:12] == b"\x03\x00\x00\x00":
                    save("fuzz_ntlm_authenticate", b"\x01" + message, "real")
        for line in s.split(b"\r\n"):
            parts = line.split(b" ")
            if len(parts) == 3 and parts[2].startswith(b"HTTP/"):
                path, _, params = parts[1].partition(b"?")
                save("fuzz_static_path", path, "real")
                if params:
                    save("fuzz_query_list", b"\x00" + params, "real")
    print("%d connections recorded" % len(streams))


if __name__ == "__main__":
    main()
