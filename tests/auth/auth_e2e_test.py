"""Digest and NTLM against the running server with real clients: curl, Python's urllib and
requests-ntlm. Run: auth_e2e_test.py [unittest arguments], QV_AUTH_TEST_SERVER set."""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

import requests
from ntlm_auth.ntlm import NtlmContext
from requests_ntlm import HttpNtlmAuth

from authserver import AuthServer, Connection, digest_header

DENIED = "The logon attempt failed. Error: 0x8009030C"


def curl(*args):
    """Runs curl on the given arguments; returns the last HTTP status code it saw."""
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}\n",
                          "--max-time", "10", *args],
                         capture_output=True, text=True, timeout=20, check=False).stdout
    return int(out.split()[-1])


def curl_body(*args):
    return subprocess.run(["curl", "-s", "--max-time", "10", *args], capture_output=True,
                          timeout=20, check=True).stdout


class ServerCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.docdir = tempfile.mkdtemp(prefix="qv-auth-docs-")
        for page in ("client-canvas.htm", "client-images.htm"):
            with open(os.path.join(cls.docdir, page), "w") as f:
                f.write("<html><body>client</body></html>\n")
        cls.server = AuthServer(cls.docdir)
        cls.window = cls.server.window(10, 10, 210, 160)
        cls.server.fill(cls.window, 0, 0, 100, 100, "3366cc")
        cls.server.passes()
        cls.server.drain_statuses()  # the start-up line

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.docdir, ignore_errors=True)

    def url(self, target):
        return self.server.url + target

    def sync(self):
        """Every status line sent before this call has been collected once it returns."""
        self.server.passes()

    def assertRefusedWithoutWork(self, get):
        """A refused /json runs no capture pass, a refused /mouse injects nothing."""
        passes, events = self.server.passes(), self.server.mouse_events()
        self.assertEqual(get("/json")[0], 401)
        self.assertEqual(get("/json?reset")[0], 401)
        self.assertEqual(get("/mouse?x=20&y=20&btn=0&action=down")[0], 401)
        self.assertEqual(self.server.passes(), passes)
        self.assertEqual(self.server.mouse_events(), events)


class DigestTest(ServerCase):
    def setUp(self):
        self.server.auth("Digest", "test", "secret")

    def test_curl_passes_on_every_endpoint(self):
        d = ["--digest", "-u", "test:secret"]
        self.assertEqual(curl(*d, self.url("/?embedimg=false")), 200)
        self.server.fill(self.window, 20, 20, 60, 60, "cc3366")
        document = curl_body(*d, self.url("/json?reset")).decode()
        ids = re.findall(r'/img\?id=[^"]+', document)
        self.assertTrue(ids, document)
        self.assertEqual(curl(*d, self.url(ids[0])), 200)
        events = self.server.mouse_events()
        self.assertEqual(curl(*d, self.url("/mouse?x=30&y=40&btn=0&action=move")), 200)
        self.assertEqual(self.server.mouse_events(), events + 1)
        self.server.fill(self.window, 60, 60, 90, 90, "33cc66")
        self.assertEqual(curl(*d, self.url("/json")), 200)
        curl(*d, self.url("/?embedimg=true"))

    def test_refusals_carry_the_digest_challenge(self):
        cases = [("user name in other case", ["--digest", "-u", "Test:secret"]),
                 ("wrong password", ["--digest", "-u", "test:Secret"]),
                 ("Basic", ["--basic", "-u", "test:secret"]),
                 ("no credentials", [])]
        for what, args in cases:
            with self.subTest(what):
                self.assertEqual(curl(*args, self.url("/json?reset")), 401)
        c = Connection(self.server)
        for auth in (None, "Basic dGVzdDpzZWNyZXQ=", "NTLM TlRMTVNTUAABAAAAB4IIogAAAAAAAAAAAAAAAAAAAAA="):
            status, challenge, _ = c.get("/", auth)
            self.assertEqual(status, 401)
            self.assertRegex(challenge, r'^Digest realm="DigestAuth", qop="auth", nonce="[0-9a-f]+", '
                                        r'opaque="[0-9a-f]+"')
            self.assertNotIn("stale", challenge)
        c.close()
        self.sync()
        self.assertEqual(self.server.drain_statuses(), [])

    def test_urllib_digest_handler(self):
        def opener(user, password):
            passwords = urllib.request.HTTPPasswordMgrWithDefaultRealm()
            passwords.add_password(None, self.server.url, user, password)
            return urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(passwords))

        for target in ("/", "/json?reset", "/mouse?x=1&y=2&btn=0&action=move"):
            with opener("test", "secret").open(self.url(target), timeout=10) as r:
                self.assertEqual(r.status, 200)
        for user, password in (("test", "wrong"), ("TEST", "secret")):
            with self.assertRaises(urllib.error.HTTPError) as e:
                opener(user, password).open(self.url("/json?reset"), timeout=10)
            self.assertEqual(e.exception.code, 401)

    def test_an_empty_password_refuses_everything(self):
        self.server.auth("Digest", "test", "")
        self.assertEqual(curl("--digest", "-u", "test:", self.url("/")), 401)
        c = Connection(self.server)
        _, challenge, _ = c.get("/")
        self.assertEqual(c.get("/", digest_header(challenge, "test", "", "GET", "/"))[0], 401)
        c.close()

    def test_an_expired_nonce_is_stale_and_the_retry_passes(self):
        c = Connection(self.server)
        _, challenge, _ = c.get("/json?reset")
        self.assertEqual(c.get("/json?reset", digest_header(challenge, "test", "secret", "GET",
                                                            "/json?reset"))[0], 200)
        self.server.advance(61 * 1000)
        status, stale, _ = c.get("/json?reset", digest_header(challenge, "test", "secret", "GET",
                                                              "/json?reset", nc=2))
        self.assertEqual(status, 401)
        self.assertTrue(stale.endswith("stale=true"), stale)
        self.assertEqual(c.get("/json?reset", digest_header(stale, "test", "secret", "GET",
                                                            "/json?reset"))[0], 200)
        c.close()

    def test_a_replayed_header_is_refused(self):
        c = Connection(self.server)
        _, challenge, _ = c.get("/mouse?x=5&y=5&btn=0&action=down")
        header = digest_header(challenge, "test", "secret", "GET", "/mouse?x=5&y=5&btn=0&action=down")
        events = self.server.mouse_events()
        self.assertEqual(c.get("/mouse?x=5&y=5&btn=0&action=down", header)[0], 200)
        self.assertEqual(c.get("/mouse?x=5&y=5&btn=0&action=down", header)[0], 401)
        other = Connection(self.server)
        self.assertEqual(other.get("/mouse?x=5&y=5&btn=0&action=down", header)[0], 401)
        self.assertEqual(self.server.mouse_events(), events + 1)
        # The same credentials for another target do not pass either.
        self.assertEqual(other.get("/json?reset", digest_header(challenge, "test", "secret", "GET",
                                                                "/mouse?x=5&y=5&btn=0&action=down",
                                                                nc=7))[0], 401)
        c.close()
        other.close()

    def test_switching_the_mode_changes_the_next_request(self):
        c = Connection(self.server)
        self.server.auth("None")
        self.assertEqual(c.get("/json?reset", "Basic Zm9vOmJhcg==")[0], 200)
        self.server.auth("Digest", "test", "secret")
        status, challenge, _ = c.get("/json?reset")
        self.assertEqual(status, 401)
        self.assertIn('realm="DigestAuth"', challenge)
        self.server.auth("Digest", "other", "secret")
        self.assertEqual(c.get("/", digest_header(challenge, "test", "secret", "GET", "/"))[0], 401)
        self.server.auth("None")
        self.assertEqual(c.get("/json?reset")[0], 200)
        c.close()

    def test_refused_requests_do_no_work(self):
        c = Connection(self.server)
        self.assertRefusedWithoutWork(lambda t: c.get(t, "Basic dGVzdDpzZWNyZXQ="))
        c.close()


def ntlm_token(header):
    assert header.startswith("NTLM "), header
    return base64.b64decode(header[5:])


class NtlmTest(ServerCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        carol = hashlib.new("md4", "Carol1pass".encode("utf-16-le")).hexdigest().upper()
        cls.user_file = os.path.join(cls.docdir, "..", os.path.basename(cls.docdir) + ".users")
        with open(cls.user_file, "w") as f:
            f.write("# test accounts\n"
                    "WORKGROUP:alice:Wonder1and\n"
                    "somedomain:bob:Bob1pass\n"
                    f"carol:1000:{'X' * 32}:{carol}:[U          ]:LCT-5F5B3C2A:\n")

    @classmethod
    def tearDownClass(cls):
        os.remove(cls.user_file)
        super().tearDownClass()

    def setUp(self):
        self.server.auth("NTLM", "", "", self.user_file)
        self.sync()
        self.server.drain_statuses()

    def no_status(self):
        self.sync()
        self.assertEqual(self.server.drain_statuses(), [])

    def test_curl_right_passwords_pass(self):
        for user in ("WORKGROUP\\alice:Wonder1and", "workgroup\\ALICE:Wonder1and",
                     "alice:Wonder1and", "carol:Carol1pass", "ANYWHERE\\carol:Carol1pass"):
            with self.subTest(user):
                self.assertEqual(curl("--ntlm", "-u", user, self.url("/json?reset")), 200)
        events = self.server.mouse_events()
        self.assertEqual(curl("--ntlm", "-u", "WORKGROUP\\alice:Wonder1and",
                              self.url("/mouse?x=3&y=3&btn=0&action=move")), 200)
        self.assertEqual(self.server.mouse_events(), events + 1)
        self.no_status()

    def test_curl_failures_show_the_description(self):
        for user in ("WORKGROUP\\alice:wonder1and", "WORKGROUP\\mallory:Wonder1and",
                     "OTHER\\alice:Wonder1and"):
            with self.subTest(user):
                self.assertEqual(curl("--ntlm", "-u", user, self.url("/json?reset")), 401)
                self.assertEqual(self.server.next_status(), DENIED)

    def test_somedomain_is_refused_before_validation(self):
        self.assertEqual(curl("--ntlm", "-u", "SomeDomain\\bob:Bob1pass", self.url("/")), 401)
        self.assertEqual(self.server.next_status(), DENIED)
        self.assertEqual(curl("--ntlm", "-u", "somedomain\\bob:Bob1pass", self.url("/")), 200)
        self.no_status()

    def test_requests_ntlm(self):
        r = requests.get(self.url("/json?reset"), auth=HttpNtlmAuth("WORKGROUP\\alice", "Wonder1and"),
                         timeout=10)
        self.assertEqual(r.status_code, 200)
        self.no_status()
        r = requests.get(self.url("/json?reset"), auth=HttpNtlmAuth("WORKGROUP\\alice", "nope"),
                         timeout=10)
        self.assertEqual(r.status_code, 401)
        self.assertEqual(r.headers["WWW-Authenticate"], "NTLM")
        self.assertEqual(self.server.next_status(), DENIED)

    def test_a_replayed_authenticate_fails(self):
        ctx = NtlmContext("alice", "Wonder1and", "WORKGROUP", "TESTBOX")
        first = Connection(self.server)
        status, challenge, _ = first.get("/json?reset", "NTLM " + base64.b64encode(ctx.step()).decode())
        self.assertEqual(status, 401)
        authenticate = "NTLM " + base64.b64encode(ctx.step(ntlm_token(challenge))).decode()
        self.assertEqual(first.get("/json?reset", authenticate)[0], 200)
        self.no_status()
        # Not remembered: the next request on the connection is asked again.
        self.assertEqual(first.get("/json?reset")[1], "NTLM")
        first.close()

        second = Connection(self.server)
        other = NtlmContext("alice", "Wonder1and", "WORKGROUP", "TESTBOX")
        self.assertEqual(second.get("/", "NTLM " + base64.b64encode(other.step()).decode())[0], 401)
        status, header, _ = second.get("/json?reset", authenticate)
        self.assertEqual((status, header), (401, "NTLM"))
        self.assertEqual(self.server.next_status(), DENIED)
        third = Connection(self.server)
        self.assertEqual(third.get("/json?reset", authenticate)[0], 401)
        self.assertEqual(self.server.next_status(),
                         "The message supplied for verification is out of sequence. Error: 0x80090310")
        second.close()
        third.close()

    def test_other_credentials_get_the_plain_challenge(self):
        c = Connection(self.server)
        for auth in (None, "Basic YWxpY2U6V29uZGVyMWFuZA==", 'Digest username="alice"'):
            self.assertEqual(c.get("/", auth)[:2], (401, "NTLM"))
        c.close()
        self.no_status()

    def test_refused_requests_do_no_work(self):
        c = Connection(self.server)
        self.assertRefusedWithoutWork(lambda t: c.get(t))
        c.close()


if __name__ == "__main__":
    unittest.main()
