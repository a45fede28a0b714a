"""The headless program as a server on a network, loopback only, on a private Xvfb: HTTPS with
real clients (curl, Python's ssl and http.client, requests-ntlm), the certificate it makes,
plain HTTP on the HTTPS port, the handshake deadline, and the holes closed: a Debug link,
secrets served as files, cross-site and foreign-Host requests, password guessing, exhausted
descriptors and oversized heads.

    python3 network_safety_test.py PROGRAM [unittest arguments]
"""

import hashlib
import http.client
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "hardening"))
import faults_test  # noqa: E402
from faults_test import Program, read_all, status_of, wait_until  # noqa: E402
from xdesktop import XDesktop  # noqa: E402

USERS = "WORKGROUP:alice:Wonder1and\n"


def raw(prog, head, timeout=10):
    """Sends head on a new plain connection; the whole answer until the server closes."""
    with prog.connect(timeout) as s:
        s.sendall(head)
        return read_all(s)


def header(data, name):
    m = re.search(rb"\r\n" + name.encode() + rb": ([^\r]*)\r\n", data, re.I)
    return m.group(1).decode() if m else None


def copy_program(folder):
    """The program and its pages in a folder of their own (its document folder)."""
    here = os.path.dirname(faults_test.PROGRAM)
    for name in os.listdir(here):
        if name == os.path.basename(faults_test.PROGRAM) or name.endswith((".htm", ".js", ".css")):
            shutil.copy2(os.path.join(here, name), folder)
    return os.path.join(folder, os.path.basename(faults_test.PROGRAM))


def make_certificate(folder, name, days=30):
    cert, key = os.path.join(folder, name + ".crt"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", str(days), "-subj",
                    "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


class ProgramTest(unittest.TestCase):
    """One desktop for the class; programs of their own per test."""

    @classmethod
    def setUpClass(cls):
        cls.desk = XDesktop(640, 480, window_manager=False)
        # Something to picture: /json answers once there is a change to send.
        cls.win = cls.desk.test_window()
        cls.win.open("w", 10, 10, 120, 80, "336699")

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qv-safety-")
        self.progs = []

    def tearDown(self):
        for p in self.progs:
            p.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, **kw):
        p = Program(self.desk.display, self.folder, **kw)
        self.progs.append(p)
        return p

    def failed_start(self, settings):
        """What the program wrote on standard error when it would not start with SETTINGS
        (the [Data] lines after its port): its status is 1."""
        settings_file = os.path.join(self.folder, "quorvel-server.ini")
        with open(settings_file, "w") as f:
            f.write("[Data]\nPort=%d\n%s" % (faults_test.free_port(), settings))
        run = subprocess.run([faults_test.PROGRAM, "--headless", "--settings", settings_file],
                             env=dict(os.environ, DISPLAY=self.desk.display,
                                      XDG_CONFIG_HOME=self.folder),
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1, run.stderr)
        return run.stderr


class Https(ProgramTest):
    def https_program(self, settings="", **kw):
        env = kw.pop("env", {})
        env.setdefault("QV_TEST_PERIODS", "handshake-deadline=1500")
        return self.start(settings="Https=1\n" + settings, env=env, **kw)

    def context(self, cafile):
        ctx = ssl.create_default_context(cafile=cafile)
        return ctx

    def test_made_certificate_fingerprint_and_real_clients(self):
        prog = self.https_program()
        crt = os.path.join(self.folder, "quorvel-server.crt")
        key = os.path.join(self.folder, "quorvel-server.key")
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
        text = subprocess.run(["openssl", "x509", "-in", crt, "-noout", "-text"],
                              capture_output=True, text=True, check=True).stdout
        self.assertIn("prime256v1", text)
        self.assertIn("DNS:localhost", text)
        self.assertIn("IP Address:127.0.0.1", text)
        self.assertIn("IP Address:0:0:0:0:0:0:0:1", text)
        # The fingerprint on standard error is what openssl sees.
        seen = subprocess.run(["openssl", "x509", "-in", crt, "-noout", "-fingerprint",
                               "-sha256"], capture_output=True, text=True,
                              check=True).stdout.strip().split("=", 1)[1]
        self.assertIn("HTTPS certificate SHA-256 fingerprint: " + seen, prog.lines)

        # curl trusting the made certificate, by address and by name.
        for host in ("127.0.0.1", "localhost"):
            out = subprocess.run(["curl", "-s", "--cacert", crt, "-o", "/dev/null", "-w",
                                  "%{http_code}", "https://%s:%d/mouse?x=1&y=1" % (host, prog.port)],
                                 capture_output=True, text=True, timeout=20).stdout
            self.assertEqual(out, "200", host)
        # Python's http.client: two requests on one TLS connection, the page with its framing
        # rules.
        c = http.client.HTTPSConnection("127.0.0.1", prog.port, timeout=10,
                                        context=self.context(crt))
        c.request("GET", "/")
        r = c.getresponse()
        body = r.read()
        self.assertEqual(r.status, 200)
        self.assertIn(b"<html", body.lower())
        self.assertEqual(r.getheader("Content-Security-Policy"), "frame-ancestors 'self'")
        self.assertEqual(r.getheader("X-Frame-Options"), "SAMEORIGIN")
        c.request("GET", "/json?reset")
        r = c.getresponse()
        self.assertEqual(r.status, 200)
        self.assertIn(b"windows", r.read())
        c.close()
        # The second start keeps the certificate.
        with open(crt, "rb") as f:
            first = f.read()
        prog.stop()
        self.https_program()
        with open(crt, "rb") as f:
            self.assertEqual(f.read(), first)

    def test_plain_http_on_the_https_port_is_redirected(self):
        prog = self.https_program()
        data = raw(prog, b"GET /json?reset HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % prog.port)
        self.assertEqual(status_of(data), 301, data[:300])
        self.assertEqual(header(data, "Location"), "https://127.0.0.1:%d/json?reset" % prog.port)
        self.assertEqual(header(data, "Connection"), "Close")
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                              "http://localhost:%d/a/b?c=d" % prog.port],
                             capture_output=True, text=True, timeout=10).stdout
        self.assertEqual(out, "301 https://localhost:%d/a/b?c=d" % prog.port)
        # A foreign Host gets no redirect to it.
        data = raw(prog, b"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n")
        self.assertEqual(status_of(data), 403)
        # HTTP/1.0 without Host: to the address it reached.
        data = raw(prog, b"GET /x HTTP/1.0\r\n\r\n")
        self.assertEqual(header(data, "Location"), "https://127.0.0.1:%d/x" % prog.port)

    def test_tls_versions_and_the_handshake_deadline(self):
        prog = self.https_program()
        crt = os.path.join(self.folder, "quorvel-server.crt")
        for version in (ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3):
            ctx = self.context(crt)
            ctx.minimum_version = ctx.maximum_version = version
            with socket.create_connection(("127.0.0.1", prog.port), timeout=10) as s:
                with ctx.wrap_socket(s, server_hostname="127.0.0.1") as t:
                    self.assertEqual(t.version(), version.name.replace("_", "."))
        for version in (ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_1):
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            ctx.check_hostname = False
            ctx.verify_mode = ssl.CERT_NONE
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                ctx.minimum_version = ctx.maximum_version = version
            with socket.create_connection(("127.0.0.1", prog.port), timeout=10) as s:
                with self.assertRaises(ssl.SSLError, msg=version.name):
                    ctx.wrap_socket(s, server_hostname="127.0.0.1")
        # Half a ClientHello, then nothing: closed at the deadline (1.5 s here), not at the
        # idle limit, while other clients are served.
        with prog.connect(timeout=10) as s:
            s.sendall(b"\x16\x03\x01\x02\x00\x01")
            start = time.monotonic()
            self.assertEqual(read_all(s), b"")
            took = time.monotonic() - start
        self.assertGreater(took, 1.0)
        self.assertLess(took, 5)

    def test_client_renegotiation_is_refused(self):
        prog = self.https_program()
        crt = os.path.join(self.folder, "quorvel-server.crt")
        # s_client asks for a renegotiation on the line "R", then sends a request.
        client = subprocess.Popen(["openssl", "s_client", "-connect", "127.0.0.1:%d" % prog.port,
                                   "-tls1_2", "-CAfile", crt], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            time.sleep(1)
            client.stdin.write(b"R\n")
            client.stdin.flush()
            time.sleep(1)
            try:
                client.stdin.write(b"GET /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                client.stdin.flush()
                client.stdin.close()
            except BrokenPipeError:
                pass  # the refusal ended the client already
            out = client.stdout.read()
        finally:
            client.wait(10)
        self.assertIn(b"RENEGOTIATING", out)
        self.assertIn(b"no renegotiation", out.lower().replace(b"_", b" "))
        self.assertNotIn(b"HTTP/1.1 200 OK", out)

    def test_digest_and_ntlm_over_https(self):
        users = os.path.join(self.folder, "users.txt")
        with open(users, "w") as f:
            f.write(USERS)
        prog = self.https_program("Authentication=Digest\nUser=bob\nPassword=pw\n")
        crt = os.path.join(self.folder, "quorvel-server.crt")
        curl = ["curl", "-s", "--cacert", crt, "-o", "/dev/null", "-w", "%{http_code}"]
        url = "https://127.0.0.1:%d/mouse?x=1&y=1" % prog.port
        run = lambda *a: subprocess.run(curl + list(a), capture_output=True, text=True,
                                        timeout=20).stdout
        self.assertEqual(run("--digest", "-u", "bob:pw", url), "200")
        self.assertEqual(run("--digest", "-u", "bob:wrong", url), "401")
        prog.stop()
        prog = self.https_program("Authentication=NTLM\nNtlmUserFile=%s\n" % users,
                                  env={"QV_TEST_PERIODS": "status-line=0"})
        url = "https://127.0.0.1:%d/mouse?x=1&y=1" % prog.port
        self.assertEqual(run("--ntlm", "-u", "WORKGROUP\\alice:Wonder1and", url), "200")
        # requests-ntlm sends the channel binding of the certificate it was shown.
        import requests
        import requests_ntlm.requests_ntlm as rn
        ok = requests.get(url, verify=crt, auth=rn.HttpNtlmAuth("WORKGROUP\\alice", "Wonder1and"))
        self.assertEqual(ok.status_code, 200)
        # A logon relayed from a channel with another certificate carries that one's binding.
        real = rn.HttpNtlmAuth._get_server_cert
        rn.HttpNtlmAuth._get_server_cert = lambda self, response: "AB" * 32
        try:
            relayed = requests.get(url, verify=crt,
                                   auth=rn.HttpNtlmAuth("WORKGROUP\\alice", "Wonder1and"))
        finally:
            rn.HttpNtlmAuth._get_server_cert = real
        self.assertEqual(relayed.status_code, 401)
        self.assertTrue(wait_until(lambda: any("channel bindings were incorrect" in l
                                               for l in prog.lines), 5), prog.lines)

    def test_given_files_and_files_that_cannot_be_used(self):
        mine_crt, mine_key = make_certificate(self.folder, "mine")
        other_crt, other_key = make_certificate(self.folder, "other")
        # The command line names the files (relative to the working folder there).
        prog = self.start(args=["--https", "--certificate", mine_crt, "--private-key", mine_key])
        out = subprocess.run(["curl", "-s", "--cacert", mine_crt, "-o", "/dev/null", "-w",
                              "%{http_code}", "https://localhost:%d/mouse" % prog.port],
                             capture_output=True, text=True, timeout=20).stdout
        self.assertEqual(out, "200")
        prog.stop()
        self.assertFalse(os.path.exists(os.path.join(self.folder, "quorvel-server.crt")))
        before = {n: open(os.path.join(self.folder, n), "rb").read() for n in os.listdir(self.folder)
                  if n.startswith(("mine", "other"))}
        cases = [
            ("CertificateFile=nothing.crt\nPrivateKeyFile=mine.key\n",
             "**** ETlsError: Cannot read the certificate file '%s/nothing.crt': No such file or "
             "directory ****" % self.folder),
            ("CertificateFile=mine.crt\nPrivateKeyFile=other.key\n",
             "**** ETlsError: The private key '%s' does not match the certificate '%s' ****"
             % (other_key, mine_crt)),
            ("CertificateFile=mine.crt\n",
             "**** ETlsError: CertificateFile and PrivateKeyFile go together"),
        ]
        # The start fails: status 1, and the status line says why.
        for settings, says in cases:
            stderr = self.failed_start("Https=1\n" + settings)
            self.assertTrue(any(l.startswith(says) for l in stderr.splitlines()), stderr)
        after = {n: open(os.path.join(self.folder, n), "rb").read() for n in before}
        self.assertEqual(after, before)  # nothing the user supplied was written


class Holes(ProgramTest):
    def test_debug_link_is_left_alone(self):
        program = copy_program(self.folder)
        outside = tempfile.mkdtemp(prefix="qv-outside-")
        try:
            with open(os.path.join(outside, "precious.txt"), "w") as f:
                f.write("keep me")
            os.symlink(outside, os.path.join(self.folder, "Debug"))
            prog = self.start(program=program)
            self.assertEqual(prog.request("/json?reset"), 200)
            self.assertEqual(os.listdir(outside), ["precious.txt"])
            self.assertTrue(any("Debug is a symbolic link" in l for l in prog.lines), prog.lines)
        finally:
            shutil.rmtree(outside, ignore_errors=True)

    def test_secrets_are_never_served(self):
        program = copy_program(self.folder)
        users = os.path.join(self.folder, "ntlm-users.txt")
        with open(users, "w") as f:
            f.write(USERS)
        os.chmod(users, 0o600)
        os.link(users, os.path.join(self.folder, "harmless.txt"))
        with open(os.path.join(self.folder, "other.ini"), "w") as f:
            f.write("[Data]\nPassword=secret\n")
        with open(os.path.join(self.folder, "quorvel-server.key"), "w") as f:
            f.write("-----BEGIN PRIVATE KEY-----\n")
        with open(os.path.join(self.folder, "notes.txt"), "w") as f:
            f.write("public")
        prog = self.start(program=program, settings="NtlmUserFile=%s\n" % users)
        os.link(prog.settings, os.path.join(self.folder, "settings-copy.txt"))
        for path in ("/ntlm-users.txt", "/harmless.txt", "/other.ini", "/OTHER.INI",
                     "/quorvel-server.ini", "/settings-copy.txt", "/quorvel-server.key",
                     "/" + os.path.basename(program)):
            self.assertEqual(prog.request(path), 404, path)
        self.assertEqual(prog.request("/notes.txt"), 200)

    def test_cross_site_and_foreign_hosts(self):
        prog = self.start(settings="AllowedHosts=*.desk.example\n")
        own = "127.0.0.1:%d" % prog.port
        cases = [
            # path, extra headers, status
            ("/mouse?x=1&y=1", "", 200),
            ("/mouse?x=1&y=1", "Sec-Fetch-Site: same-origin\r\n", 200),
            ("/mouse?x=1&y=1", "Sec-Fetch-Site: same-site\r\n", 403),
            ("/json?reset", "Sec-Fetch-Site: cross-site\r\n", 403),
            ("/json?reset", "Origin: http://%s\r\n" % own, 200),
            ("/json?reset", "Origin: http://evil.example\r\n", 403),
            ("/img?id=1", "Origin: http://evil.example\r\n", 403),
            ("/?png=true", "Sec-Fetch-Site: cross-site\r\n", 403),
            ("/?png=true", "Referer: http://evil.example/page\r\n", 403),
            ("/?png=true", "Referer: http://%s/\r\n" % own, 200),
            # The plain page and the files may be linked from anywhere.
            ("/", "Sec-Fetch-Site: cross-site\r\n", 200),
            ("/client-canvas.htm", "Sec-Fetch-Site: cross-site\r\n", 200),
            ("/mouse", "Origin: http://evil.example\r\nOrigin: http://%s\r\n" % own, 400),
        ]
        for path, extra, status in cases:
            data = raw(prog, ("GET %s HTTP/1.1\r\nHost: %s\r\n%sConnection: close\r\n\r\n"
                              % (path, own, extra)).encode())
            self.assertEqual(status_of(data), status, (path, extra))
        hosts = [("evil.example", 403), ("evil.example:%d" % prog.port, 403),
                 ("localhost:%d" % prog.port, 200), ("[::1]:%d" % prog.port, 200),
                 ("a.desk.example", 200), ("desk.example", 200), ("xdesk.example", 403)]
        for host, status in hosts:
            data = raw(prog, ("GET /mouse HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                              % host).encode())
            self.assertEqual(status_of(data), status, host)
            if status == 403:
                self.assertIn(b"AllowedHosts", data)
        data = raw(prog, b"GET /mouse HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n")
        self.assertEqual(status_of(data), 400)
        data = raw(prog, b"GET /mouse HTTP/1.0\r\n\r\n")
        self.assertEqual(status_of(data), 200)

    def test_an_allowed_origin_that_is_no_origin_is_named_at_start(self):
        prog = self.start(settings="AllowedOrigins=https://desk.example, desk.example\n")
        self.assertIn("Warning: AllowedOrigins 'desk.example' is no origin such as "
                      "https://desk.example.org: it is left out", prog.lines)
        own = "127.0.0.1:%d" % prog.port
        for origin, status in (("https://desk.example", 200), ("http://desk.example", 403)):
            data = raw(prog, ("GET /mouse HTTP/1.1\r\nHost: %s\r\nOrigin: %s\r\n"
                              "Connection: close\r\n\r\n" % (own, origin)).encode())
            self.assertEqual(status_of(data), status, origin)

    def digest(self, prog, user, password, challenge_data, count=1, uri="/mouse", target=None):
        """A Digest request for target, signed for uri (what the browser asked a proxy for)."""
        ch = header(challenge_data, "WWW-Authenticate")
        fields = dict(re.findall(r'(\w+)="([^"]*)"', ch))
        ha1 = hashlib.md5(("%s:%s:%s" % (user, fields["realm"], password)).encode()).hexdigest()
        ha2 = hashlib.md5(("GET:%s" % uri).encode()).hexdigest()
        nc = "%08x" % count
        resp = hashlib.md5(("%s:%s:%s:abcd:auth:%s" % (ha1, fields["nonce"], nc, ha2))
                           .encode()).hexdigest()
        auth = ('Digest username="%s", realm="%s", nonce="%s", uri="%s", qop=auth, nc=%s, '
                'cnonce="abcd", response="%s", opaque="%s"'
                % (user, fields["realm"], fields["nonce"], uri, nc, resp, fields["opaque"]))
        return raw(prog, ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\n"
                          "Connection: close\r\n\r\n" % (target or uri, auth)).encode())

    def test_digest_behind_a_proxy_that_strips_its_path(self):
        ask = b"GET /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
        digest = "Authentication=Digest\nUser=bob\nPassword=pw\n"
        cases = [
            # more settings, uri signed, target asked, status
            ("", "/desk/mouse", "/mouse", 401),
            ("ProxyPathPrefix=/desk, /desks/b/\n", "/desk/mouse", "/mouse", 200),
            ("ProxyPathPrefix=/desk, /desks/b/\n", "/desks/b/mouse", "/mouse", 200),
            ("ProxyPathPrefix=/desk, /desks/b/\n", "/mouse", "/mouse", 200),
            ("ProxyPathPrefix=/desk, /desks/b/\n", "/other/mouse", "/mouse", 401),
            ("ProxyPathPrefix=/desk, /desks/b/\n", "/desk/json", "/mouse", 401),
        ]
        for settings, uri, target, status in cases:
            prog = self.start(settings=digest + settings)
            data = self.digest(prog, "bob", "pw", raw(prog, ask), 1, uri, target)
            self.assertEqual(status_of(data), status, (settings, uri, target))
            prog.stop()
        # A value that names no plain path fails the start, saying so.
        for value in ("/", "desk", "/a/../b", "/a?x=1"):
            self.assertIn("**** EProxyPrefixError: Invalid ProxyPathPrefix '%s'" % value,
                          self.failed_start("ProxyPathPrefix=%s\n" % value))

    def test_password_guessing_is_locked_out(self):
        prog = self.start(settings="Authentication=Digest\nUser=bob\nPassword=pw\n")
        ask = b"GET /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
        challenge = raw(prog, ask)
        for i in range(5):
            self.assertEqual(status_of(self.digest(prog, "bob", "guess%d" % i, challenge, i + 1)),
                             401, i)
        # Locked out: no check, not even a challenge.
        data = self.digest(prog, "bob", "pw", challenge, 6)
        self.assertEqual(status_of(data), 429, data[:300])
        self.assertEqual(header(data, "Retry-After"), "1")
        self.assertEqual(status_of(raw(prog, ask)), 429)
        # After the second the right password is checked again, and clears the count.
        time.sleep(1.1)
        self.assertEqual(status_of(self.digest(prog, "bob", "pw", challenge, 7)), 200)
        self.assertEqual(status_of(self.digest(prog, "bob", "guess", challenge, 8)), 401)

    def test_oversized_head_gets_431(self):
        prog = self.start()
        data = raw(prog, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Fill: " + b"b" * (70 * 1024)
                   + b"\r\n\r\n")
        self.assertEqual(status_of(data), 431, data[:200])
        self.assertEqual(header(data, "Connection"), "Close")
        self.assertEqual(prog.request("/mouse"), 200)


class Descriptors(ProgramTest):
    def test_exhausted_descriptors_answer_503(self):
        prog = self.start(nofile=64)
        keep = prog.connect()
        keep.sendall(b"GET /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertEqual(status_of(keep.recv(65536)), 200)
        clients = []
        try:
            # Connections a few at a time (the backlog is short) until none is left for a file.
            data = b""
            for _ in range(30):
                for _ in range(10):
                    s = socket.socket()
                    s.setblocking(False)
                    s.connect_ex(("127.0.0.1", prog.port))
                    clients.append(s)
                time.sleep(0.2)
                keep.sendall(b"GET /client-canvas.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                data = keep.recv(65536)
                if status_of(data) != 200:
                    break
            self.assertEqual(status_of(data), 503, (data[:200], prog.lines))
            self.assertEqual(header(data, "Retry-After"), "1")
        finally:
            for s in clients:
                s.close()
            keep.close()
        self.assertTrue(wait_until(lambda: prog.request("/client-canvas.htm", timeout=2) == 200,
                                   30))


if __name__ == "__main__":
    faults_test.PROGRAM = sys.argv.pop(1)
    unittest.main()
