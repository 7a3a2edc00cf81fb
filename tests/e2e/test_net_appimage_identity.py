"""A shell that only inherited another program's AppImage variables (started by a browser or a
terminal run as an AppImage) is not that AppImage: it registers nothing, writes its login entry
for itself, makes no update attempt, and passes the variables to none of its children."""

import base64
import json
import os
import tempfile
import unittest

import testbed
import update_fixtures as uf
from shell_harness import (LAUNCHER_URL, AppImageLayout, Shell, inherited_appimage_variables,
                           wait_for, x_windows)
from test_desktop_integration import IDENTIFIER, RECORDING_OPENER, invoke, read

DOWNLOAD_HOST = "download.corvella.app"
FEED_PATH = "/updates/latest.json"


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class InheritedAppImage(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = folder.name
        for name in ("home", "config", "data", "cache", "bin"):
            os.makedirs(self.path(name))
        opener = self.path("bin", "xdg-open")
        with open(opener, "w") as file:
            file.write(RECORDING_OPENER)
        os.chmod(opener, 0o755)
        # The browser's AppImage: its image file and its mount with its program.
        self.other = AppImageLayout(self.root, binary="/bin/true", image_name="Browser.AppImage")
        self.env = {
            "HOME": self.path("home"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CACHE_HOME": self.path("cache"),
            "PATH": self.path("bin") + ":" + os.environ["PATH"],
            "OPENER_LOG": self.path("opener.log"),
            "APPIMAGE": self.other.image,
            "APPDIR": self.other.appdir,
            "ARGV0": self.other.image,
        }

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def offer_newer_release(self):
        package = b"#!/bin/sh\nexit 0\n"
        name = "Corvella-0.3.5-x86_64.AppImage"
        feed = {"version": "0.3.5", "platforms": {"linux-x86_64": {
            "url": f"https://{DOWNLOAD_HOST}/pkg/{name}",
            "signature": base64.b64encode(uf.sign_package(package, "0.3.5", name)).decode()}}}
        self.mock._call("PUT", "/downloads", {"files": {
            FEED_PATH: {"text": json.dumps(feed), "content_type": "application/json"},
            "/pkg/" + name: {"body_base64": base64.b64encode(package).decode()},
        }})

    def enable_start_at_login_elsewhere(self):
        """A login entry that is on, written for another place of the program."""
        entry = self.path("config", "autostart", f"{IDENTIFIER}.desktop")
        os.makedirs(os.path.dirname(entry))
        with open(entry, "w") as file:
            file.write("[Desktop Entry]\nType=Application\nName=Corvella\n"
                       "Exec=/opt/old/corvella --background\n")
        return entry

    def test_inherited_variables_change_no_file_and_attempt_no_update(self):
        self.offer_newer_release()
        entry = self.enable_start_at_login_elsewhere()
        image = self.other.image_bytes()
        binary = uf.update_binary()
        with Shell(env=self.env, binary=binary) as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            # The login entry, refreshed at start, starts the shell, never the other image.
            self.assertIn(f'\nExec="{binary}" --background\n', read(entry))
            self.assertEqual(shell.evaluate(invoke("set_autostart", {"enabled": True}),
                                            url=LAUNCHER_URL),
                             '{"supported":true,"enabled":true}')
            self.assertIn(f'\nExec="{binary}" --background\n', read(entry))

            # Children: the web engine's processes and the opener.
            for pid in shell.wait_for_web_process():
                self.assertEqual(inherited_appimage_variables(pid), {}, f"web process {pid}")
            shell.evaluate(invoke("open_external", {"url": "https://corvella.app/terms"}),
                           url=LAUNCHER_URL)
            wait_for(lambda: os.path.exists(self.path("opener.log")), message="the opener")
            self.assertEqual(read(self.path("opener.log.env")), "",
                             "the opener got AppImage variables")

            # The update cycle: one line instead of a check, a download or a dialog.
            wait_for(lambda: "updater: " in shell.stderr(), timeout=60, message="the line")
            self.assertIn("updater: the program does not run from an AppImage\n", shell.stderr())
            self.assertEqual(shell.stderr().count("updater: "), 1, shell.stderr())
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        requested = [e["pathname"] for e in self.mock.requests(host=DOWNLOAD_HOST)
                     if not e["pathname"].startswith(uf.FEED)]
        self.assertEqual(requested, [])
        self.assertFalse(os.path.exists(self.path("config", "mimeapps.list")))
        self.assertFalse(os.path.exists(self.path("data", "applications")))
        self.assertEqual(self.other.image_bytes(), image)


if __name__ == "__main__":
    unittest.main()
