"""packaging/apt-mirror.sh reads the mirror from apt's own sources, in both forms, and stops
with a message naming where it looked when there is none.

    python3 apt_mirror_test.py APT_MIRROR_SH
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

DEB822 = """Types: deb
# a comment
URIs: http://mirror-a.example/debian
Suites: bookworm bookworm-updates
Components: main
"""
SECURITY = """Types: deb
URIs: http://mirror-s.example/debian-security
Suites: bookworm-security
Components: main
"""
DISABLED = """Types: deb
URIs: http://mirror-off.example/debian
Suites: bookworm
Enabled: no
"""
SOURCE_ONLY = """Types: deb-src
URIs: http://mirror-src.example/debian
Suites: bookworm
"""
ONE_LINE = """# deb http://mirror-commented.example/debian bookworm main
deb-src http://mirror-src.example/debian bookworm main
deb [signed-by=/usr/share/keyrings/k.gpg arch=amd64] http://mirror-b.example/debian bookworm main
"""


class AptMirrorTest(unittest.TestCase):
    def mirror(self, files):
        with tempfile.TemporaryDirectory(prefix="qv-apt-") as apt:
            os.mkdir(os.path.join(apt, "sources.list.d"))
            for name, text in files.items():
                with open(os.path.join(apt, name), "w") as f:
                    f.write(text)
            run = subprocess.run(["bash", SCRIPT, "bookworm", apt], capture_output=True,
                                 text=True, timeout=10)
            return run.returncode, run.stdout, run.stderr.replace(apt, "APT")

    def test_mirror_from_the_sources(self):
        cases = [
            ("deb822", {"sources.list.d/debian.sources": SECURITY + "\n" + DEB822},
             "http://mirror-a.example/debian\n"),
            ("one-line form", {"sources.list": ONE_LINE}, "http://mirror-b.example/debian\n"),
            ("sources.list first", {"sources.list": ONE_LINE,
                                    "sources.list.d/debian.sources": DEB822},
             "http://mirror-b.example/debian\n"),
            ("disabled and source-only skipped",
             {"sources.list.d/a.sources": DISABLED + "\n" + SOURCE_ONLY,
              "sources.list.d/b.sources": DEB822}, "http://mirror-a.example/debian\n"),
            ("other files left alone", {"sources.list.d/x.sources.disabled": DEB822,
                                        "sources.list.d/b.sources": DEB822.replace(
                                            "mirror-a", "mirror-c")},
             "http://mirror-c.example/debian\n"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.mirror(files), (0, expected, ""))

    def test_no_mirror_stops_with_a_message(self):
        for files in ({}, {"sources.list.d/s.sources": SECURITY + "\n" + DISABLED}):
            with self.subTest(files=list(files)):
                code, out, err = self.mirror(files)
                self.assertEqual((code, out), (1, ""))
                self.assertIn('no enabled "deb" source for bookworm in APT/sources.list or '
                              "APT/sources.list.d/*.sources", err)


if __name__ == "__main__":
    SCRIPT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
