"""The shell's own update cycle, end to end on an AppImage-shaped file in a temporary folder:
the feed offers a newer release, its signed package is downloaded, the dialog asks, and "Restart
now" replaces the file by a rename and starts it."""

import base64
import json
import os
import stat
import tempfile
import time
import unittest

import testbed
import update_fixtures as uf
from shell_harness import Shell, press_keys, wait_for, x_windows

PACKAGE_URL = "https://download.corvella.app/pkg/Corvella-0.3.5.AppImage"
FEED_PATH = "/updates/latest.json"


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class SelfUpdate(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        self.folder = tempfile.TemporaryDirectory()
        root = self.folder.name
        self.appimage = os.path.join(root, "Corvella-x86_64.AppImage")
        self.marker = os.path.join(root, "restarted")
        with open(self.appimage, "w", encoding="utf-8") as file:
            file.write(f"#!/bin/sh\nexec '{uf.update_binary()}' \"$@\"\n")
        os.chmod(self.appimage, 0o755)
        self.package = (f"#!/bin/sh\necho \"0.3.5 $*\" > '{self.marker}'\nexec sleep 60\n").encode()
        self.env = {"APPIMAGE": self.appimage,
                    "XDG_DATA_HOME": os.path.join(root, "data"),
                    "XDG_CACHE_HOME": os.path.join(root, "cache")}

    def tearDown(self):
        self.folder.cleanup()

    def offer(self, signature):
        feed = {"version": "0.3.5", "notes": "test",
                "platforms": {"linux-x86_64": {
                    "url": PACKAGE_URL,
                    "signature": base64.b64encode(signature).decode()}}}
        self.mock._call("PUT", "/downloads", {"files": {
            FEED_PATH: {"text": json.dumps(feed), "content_type": "application/json"},
            "/pkg/Corvella-0.3.5.AppImage": {"body_base64": base64.b64encode(self.package).decode()},
        }})

    def dialog(self, shell):
        def shown():
            return next((w for w in x_windows(pid=shell.pid, title="Update Corvella") if w.mapped),
                        None)
        return wait_for(shown, timeout=60, message="the update dialog")

    def appimage_bytes(self):
        with open(self.appimage, "rb") as file:
            return file.read()

    def test_restart_now_installs_the_verified_package_and_starts_it(self):
        self.offer(uf.sign(self.package, os.path.join(uf.KEYS, "updater.sec")))
        with Shell("--background", env=self.env, binary=self.appimage) as shell:
            window = self.dialog(shell)
            self.assertEqual(self.appimage_bytes()[:9], b"#!/bin/sh")
            press_keys(window.id, "Alt_L", "r")
            wait_for(lambda: os.path.exists(self.marker), timeout=30, message="the restart")
            with open(self.marker, encoding="utf-8") as file:
                self.assertEqual(file.read(), "0.3.5 --background\n")
            self.assertEqual(self.appimage_bytes(), self.package)
            self.assertEqual(stat.S_IMODE(os.stat(self.appimage).st_mode), 0o755)
            leftovers = [name for name in os.listdir(self.folder.name) if "AppImage." in name]
            self.assertEqual(leftovers, [])

    def test_later_keeps_the_file_and_a_bad_signature_asks_nothing(self):
        self.offer(uf.sign(self.package, os.path.join(uf.KEYS, "updater.sec")))
        original = self.appimage_bytes()
        with Shell(env=self.env, binary=self.appimage) as shell:
            window = self.dialog(shell)
            press_keys(window.id, "Escape")
            wait_for(lambda: not x_windows(pid=shell.pid, title="Update Corvella"),
                     message="the dialog closed")
            time.sleep(1)
            self.assertEqual(self.appimage_bytes(), original)
            self.assertNotIn("updater:", shell.stderr())
        with tempfile.TemporaryDirectory() as keys:
            self.offer(uf.sign(self.package, uf.throwaway_secret(keys)))
        with Shell(env=self.env, binary=self.appimage) as shell:
            wait_for(lambda: "updater: " in shell.stderr(), timeout=60, message="the line")
            self.assertIn("updater: the update's signature does not match the update key\n",
                          shell.stderr())
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        self.assertEqual(self.appimage_bytes(), original)


if __name__ == "__main__":
    unittest.main()
