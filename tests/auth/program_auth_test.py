"""The headless program with authentication from its settings file, on a private Xvfb: Digest
with User and Password, NTLM with the user file named by NtlmUserFile, and the status line of
a failed logon on standard error.

    program_auth_test.py PROGRAM
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop, stop_process  # noqa: E402

PROGRAM = None
DESK = None
DENIED = "The logon attempt failed. Error: 0x8009030C"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def curl(*args):
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}\n",
                          "--max-time", "10", *args],
                         capture_output=True, text=True, timeout=20, check=False).stdout
    return int(out.split()[-1])


class ProgramAuthTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qv-program-auth-")
        self.proc = None

    def tearDown(self):
        if self.proc:
            stop_process(self.proc, 10)
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, settings):
        self.port = free_port()
        path = os.path.join(self.folder, "quorvel-server.ini")
        with open(path, "w", encoding="utf-8") as f:
            f.write("[Data]\nPort=%d\n%s" % (self.port, settings))
        env = dict(os.environ, DISPLAY=DESK.display, XDG_CONFIG_HOME=self.folder)
        self.proc = subprocess.Popen([PROGRAM, "--headless", "--settings", path], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        self.assertEqual(self.line(), "Listening on port %d" % self.port)
        self.url = "http://127.0.0.1:%d" % self.port

    def line(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self.proc.stderr.readline()
            if text:
                return text.rstrip("\n")
            if self.proc.poll() is not None:
                break
        return None

    def test_digest_from_the_settings(self):
        self.start("User=test\nPassword=secret\nAuthentication=Digest\n")
        self.assertEqual(curl("--digest", "-u", "test:secret", self.url + "/"), 200)
        self.assertEqual(curl("--digest", "-u", "test:wrong", self.url + "/"), 401)
        self.assertEqual(curl("--digest", "-u", "TEST:secret", self.url + "/"), 401)
        self.assertEqual(curl(self.url + "/"), 401)

    def test_ntlm_with_the_user_file_of_the_settings(self):
        users = os.path.join(self.folder, "users")
        with open(users, "w", encoding="utf-8") as f:
            f.write("WORKGROUP:alice:Wonder1and\n")
        os.chmod(users, 0o600)
        self.start("Authentication=NTLM\nNtlmUserFile=%s\n" % users)
        self.assertEqual(curl("--ntlm", "-u", "WORKGROUP\\alice:Wonder1and",
                              self.url + "/"), 200)
        self.assertEqual(curl("--ntlm", "-u", "WORKGROUP\\alice:nope", self.url + "/"),
                         401)
        self.assertEqual(self.line(), DENIED)
        self.assertEqual(curl("--ntlm", "-u", "SomeDomain\\alice:Wonder1and", self.url + "/"), 401)
        self.assertEqual(self.line(), DENIED)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    with XDesktop(800, 600, window_manager=False) as desk:
        DESK = desk
        unittest.main(verbosity=2)
