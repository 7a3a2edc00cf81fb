"""The shell's own update cycle, end to end on an AppImage-shaped layout in a temporary folder
(the program inside its APPDIR, the image file beside it): the feed offers a newer release, its
signed package is downloaded, the dialog asks, and "Restart now" replaces the image file by a
rename and starts it. A package whose signature names another release is refused before it is
downloaded."""

import os
import stat
import tempfile
import time
import unittest

import testbed
import update_fixtures as uf
from shell_harness import APPIMAGE_VARIABLES, AppImageLayout, Shell, press_keys, wait_for, x_windows


class SelfUpdateTest(unittest.TestCase):
    """The test build of the shell, run as an AppImage from a folder of its own."""

    binary = None  # the test build

    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        root = self.folder.name
        self.layout = AppImageLayout(root, binary=self.binary or uf.update_binary())
        self.marker = os.path.join(root, "restarted")
        self.package = (f"#!/bin/sh\necho \"0.3.5 $*\" > '{self.marker}'\nexec sleep 60\n").encode()
        self.env = {"XDG_DATA_HOME": os.path.join(root, "data"),
                    "XDG_CONFIG_HOME": os.path.join(root, "config"),
                    "XDG_CACHE_HOME": os.path.join(root, "cache"),
                    **{name: None for name in APPIMAGE_VARIABLES}}

    def offer(self, signature, **release):
        uf.offer_release(self.mock, self.package, signature, **release)

    def shell(self, *args):
        return Shell(*args, env=self.env, binary=self.layout.image)

    def dialog(self, shell):
        def shown():
            return next((w for w in x_windows(pid=shell.pid, title="Update Corvella") if w.mapped),
                        None)
        return wait_for(shown, timeout=60, message="the update dialog")

    def feed_requested(self):
        return self.mock.wait_for_request(host=testbed.DOWNLOAD_HOST, path=uf.UPDATE_FEED_PATH,
                                          timeout=60)

    def downloads(self):
        return uf.update_downloads(self.mock)

    def one_line(self, shell):
        """Waits for the cycle's line; it is the only "updater: " line."""
        wait_for(lambda: "updater: " in shell.stderr(), timeout=60, message="the updater's line")
        time.sleep(1)  # a second line would follow at once
        lines = [line for line in shell.stderr().splitlines() if line.startswith("updater: ")]
        self.assertEqual(len(lines), 1, shell.stderr())
        return lines[0]

    def assert_refused_before_download(self, line, original):
        """A start whose cycle says `line` alone, asks nothing, fetches no package and leaves the
        image file as `original`."""
        with self.shell() as shell:
            self.assertEqual(self.one_line(shell), line)
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        self.assertEqual(self.downloads(), [uf.UPDATE_FEED_PATH], "the package is not fetched")
        self.assertEqual(self.layout.image_bytes(), original)


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class SelfUpdate(SelfUpdateTest):
    def test_restart_now_installs_the_verified_package_and_starts_it(self):
        self.offer(uf.sign_package(self.package, "0.3.5", uf.PACKAGE_NAME))
        with self.shell("--background") as shell:
            window = self.dialog(shell)
            self.assertEqual(self.layout.image_bytes()[:9], b"#!/bin/sh")
            press_keys(window.id, "Alt_L", "r")
            wait_for(lambda: os.path.exists(self.marker), timeout=30, message="the restart")
            with open(self.marker, encoding="utf-8") as file:
                self.assertEqual(file.read(), "0.3.5 --background\n")
            self.assertEqual(self.layout.image_bytes(), self.package)
            self.assertEqual(stat.S_IMODE(os.stat(self.layout.image).st_mode), 0o755)
            leftovers = [name for name in os.listdir(self.folder.name) if "AppImage." in name]
            self.assertEqual(leftovers, [])
            self.assertNotIn("updater:", shell.stderr())

    def test_later_keeps_the_file_and_a_bad_signature_asks_nothing(self):
        self.offer(uf.sign_package(self.package, "0.3.5", uf.PACKAGE_NAME))
        original = self.layout.image_bytes()
        with self.shell() as shell:
            window = self.dialog(shell)
            press_keys(window.id, "Escape")
            wait_for(lambda: not x_windows(pid=shell.pid, title="Update Corvella"),
                     message="the dialog closed")
            time.sleep(1)
            self.assertEqual(self.layout.image_bytes(), original)
            self.assertNotIn("updater:", shell.stderr())
        with tempfile.TemporaryDirectory() as keys:
            self.offer(uf.sign_package(self.package, "0.3.5", uf.PACKAGE_NAME,
                                       uf.throwaway_secret(keys)))
        self.mock.clear_requests()
        self.assert_refused_before_download(
            "updater: the update's signature does not match the update key", original)

    def test_an_old_package_offered_as_newer_is_refused_before_its_download(self):
        # A package once signed as 0.3.3, offered again by the feed as 9.9.9.
        old_name = "Corvella-0.3.3-x86_64.AppImage"
        self.offer(uf.sign_package(self.package, "0.3.3", old_name), version="9.9.9",
                   package_path="/pkg/" + old_name)
        self.assert_refused_before_download(
            "updater: the update's signature is for version 0.3.3, not 9.9.9",
            self.layout.image_bytes())


if __name__ == "__main__":
    unittest.main()
