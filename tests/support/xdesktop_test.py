"""The Python desktop helper against real Xvfb, openbox and qv-test-window."""

import os
import subprocess
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdesktop  # noqa: E402
from xdesktop import XDesktop  # noqa: E402


class XDesktopTest(unittest.TestCase):
    def test_window_manager_frames_the_window_where_it_asked(self):
        with XDesktop(800, 600) as desk:
            win = desk.test_window()
            xid = win.open("a", 40, 50, 200, 100, "ff0000")
            top, x, y, width, height = win.frame("a")
            self.assertNotEqual(top, xid)
            self.assertEqual((x, y), (40, 50))
            self.assertGreater(width, 200)
            self.assertGreater(height, 100)
            win.do("fill a 0 0 10 10 00ff00")
            self.assertEqual(win.command("bogus"), "error unknown command: bogus")
            self.assertEqual(win.command("raise nobody"), "error unknown window: nobody")

    def test_reports_button_events_in_window_coordinates(self):
        with XDesktop(640, 480, window_manager=False) as desk:
            win = desk.test_window()
            win.open("b", 100, 100, 200, 150, "0000ff")
            self.assertEqual(win.frame("b")[1:], (100, 100, 200, 150))
            subprocess.run(["xdotool", "mousemove", "130", "140", "click", "3"],
                           env=desk.env, check=True)
            self.assertEqual(win.wait_event("button"), "button b press 3 30 40")
            self.assertEqual(win.wait_event("button"), "button b release 3 30 40")

    def test_stop_ends_every_process(self):
        desk = XDesktop(320, 240)
        client = desk.start_client(["xterm", "-geometry", "20x5+10+10"])
        server = desk._server
        desk.stop()
        self.assertIsNotNone(client.poll())
        self.assertIsNotNone(server.poll())

    def test_failure_after_the_start_stops_the_server_and_window_manager(self):
        started = []
        real = xdesktop.subprocess.Popen

        def recording(*args, **kwargs):
            proc = real(*args, **kwargs)
            started.append(proc)
            return proc

        # The window manager's probe cannot start its window: the start fails late.
        with mock.patch.object(xdesktop.subprocess, "Popen", recording), \
                mock.patch.dict(os.environ, {"QV_TEST_WINDOW": "/nonexistent/qv-test-window"}):
            with self.assertRaises(FileNotFoundError):
                XDesktop(320, 240)
        names = [p.args[0] for p in started]
        self.assertIn("Xvfb", names)
        self.assertIn("openbox", names)
        self.assertEqual([p.args[0] for p in started if p.poll() is None], [])


if __name__ == "__main__":
    unittest.main()
