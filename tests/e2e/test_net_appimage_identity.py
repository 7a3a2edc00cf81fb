"""A shell that only inherited another program's AppImage variables (started by a browser or a
terminal run as an AppImage) is not that AppImage: it registers nothing, writes its login entry
for itself, makes no update attempt, and passes the variables to none of its children."""

import os
import unittest

import testbed
import update_fixtures as uf
from shell_harness import IDENTIFIER, LAUNCHER_URL, AppImageLayout, Shell, wait_for, x_windows
from test_desktop_integration import DesktopTest, invoke, read


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class InheritedAppImage(DesktopTest):
    def setUp(self):
        super().setUp()
        self.mock = testbed.Mock()
        self.mock.reset()
        os.makedirs(self.path("cache"))
        # The browser's AppImage: its image file and its mount with its program.
        self.other = AppImageLayout(self.root, binary="/bin/true", image_name="Browser.AppImage")
        self.env.update({
            "XDG_CACHE_HOME": self.path("cache"),
            "APPIMAGE": self.other.image,
            "APPDIR": self.other.appdir,
            "ARGV0": self.other.image,
        })

    def offer_newer_release(self):
        package = b"#!/bin/sh\nexit 0\n"
        uf.offer_release(self.mock, package, uf.sign_package(package, "0.3.5", uf.PACKAGE_NAME))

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
            self.assert_children_inherit_no_appimage(shell)

            # The update cycle: one line instead of a check, a download or a dialog.
            wait_for(lambda: "updater: " in shell.stderr(), timeout=60, message="the line")
            self.assertIn("updater: the program does not run from an AppImage\n", shell.stderr())
            self.assertEqual(shell.stderr().count("updater: "), 1, shell.stderr())
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        self.assertEqual(uf.update_downloads(self.mock), [])
        self.assertFalse(os.path.exists(self.path("config", "mimeapps.list")))
        self.assertFalse(os.path.exists(self.path("data", "applications")))
        self.assertEqual(self.other.image_bytes(), image)


if __name__ == "__main__":
    unittest.main()
