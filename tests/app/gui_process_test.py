"""The tray program as a process: SIGTERM ends it as Exit does, and when the X display goes
away the settings are saved on the way out.

    python3 gui_process_test.py PROGRAM
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdesktop import XDesktop  # noqa: E402

PROGRAM = None
SAVED = "[Data]\nUser=bob\nPassword=\nAuthentication=None\nPort=80\nAutoStart=0\nHttps=0\n"


class GuiProcessTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qv-gui-")
        self.settings = os.path.join(self.folder, "quorvel-server.ini")
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write("[Data]\nUser=bob\n")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_program(self, desk):
        env = dict(desk.env, XDG_CONFIG_HOME=self.folder)
        proc = subprocess.Popen([PROGRAM, "--settings", self.settings], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # Without a tray host the window is shown even though the settings file exists.
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^Quorvel Server$"], env=desk.env, capture_output=True,
                               timeout=20)
        self.assertEqual(found.returncode, 0)
        return proc

    def read_settings(self):
        with open(self.settings, encoding="utf-8") as f:
            return f.read()

    def test_sigterm_saves_and_ends(self):
        with XDesktop(800, 600) as desk:
            proc = self.run_program(desk)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(15), 0)
        self.assertEqual(self.read_settings(), SAVED)

    def test_display_loss_saves(self):
        with XDesktop(800, 600) as desk:
            proc = self.run_program(desk)
            desk.stop()
            self.assertNotEqual(proc.wait(15), None)
        self.assertEqual(self.read_settings(), SAVED)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
