"""Icons of sizes the window system cannot take as they are. The common sizes of web manifests
(512 and 1024 pixels a side) become the window's icon scaled to 256 pixels a side.

An image bomb as an app's icon: a PNG of 20000 x 20000 pixels in a 48 KB file, served at both
icon paths of the app's origin (the fixed one and the one its manifest lists). Every road by which
an icon enters the shell (app_icon and keep_icon, the pinned shortcut, the window icon, the
reminder icons) refuses it from its header, and the shell's memory stays where it was: decoded,
the image would take more than a gigabyte."""

import base64
import hashlib
import json
import os
import time
import unittest

import testbed
from net_shell import DesktopHomeTest, NetShellTest, app_host, invoke, require_testbed
from shell_harness import (IDENTIFIER, LAUNCHER_TITLE, LAUNCHER_URL, ScriptError, wait_for,
                           window_icons)

BOMB = {"width": 20000, "height": 20000}
SLUG = "notes"
# An app with a real icon beside it shows that each road was taken and works.
CONTROL = "weather"
# Far below the 1.2 GB the bomb decodes to; far above what a window or a fetch costs.
FLAT_KIB = 96 * 1024


def setUpModule():
    require_testbed()


def memory_kib(pid):
    """The process's peak resident size (VmHWM) and its proportional set size now (Pss)."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as rollup:
        pss = next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
    return peak, pss


class OversizedIconTest(DesktopHomeTest):
    def start_shell(self):
        self.data = os.path.join(self.shell_env["XDG_DATA_HOME"], IDENTIFIER)
        os.makedirs(self.data, exist_ok=True)
        # The reminder store names both apps: the refresh at start fetches their icons.
        with open(os.path.join(self.data, "reminders.json"), "w", encoding="utf-8") as store:
            json.dump({"apps": {SLUG: [], CONTROL: []}, "last_poll": None}, store)
        for path in ("/icon-192.png", "/icons/icon-192.png"):
            self.mock.add_knob(host=app_host(SLUG), path=path, png=BOMB)
        super().start_shell()

    def reminder_icon(self, slug):
        return os.path.join(self.data, "reminder-icons", slug + ".png")

    def shortcut_icon(self, slug):
        """The digest of the icon file pinning the app writes (short to show when it differs)."""
        return hashlib.sha256(self.pinned_icon(slug)).hexdigest()

    def icon_size(self, slug):
        """How many bytes app_icon answers for the app, or None for no icon."""
        icon = self.call("app_icon", {"slug": slug}, timeout=60)
        return None if icon is None else len(icon)

    def keep_icon_answer(self, png):
        """keep_icon's answer, or its refusal's text."""
        try:
            return self.shell.evaluate(invoke("keep_icon", {"slug": SLUG, "png": png}),
                                       url=LAUNCHER_URL)
        except ScriptError as error:
            return error.value

    def test_every_road_refuses_the_bomb_and_memory_stays_flat(self):
        bomb = testbed.https_get(testbed.app_origin(SLUG) + "/icon-192.png").body
        self.assertLess(len(bomb), 64 * 1024)
        control_icon = testbed.https_get(testbed.app_origin(CONTROL) + "/icon-192.png").body
        before = memory_kib(self.shell.pid)

        with self.subTest("reminder icons"):
            wait_for(lambda: os.path.exists(self.reminder_icon(CONTROL)),
                     message="the control app's reminder icon")
            self.mock.wait_for_request(host=app_host(SLUG), path="/icon-192.png", since=0)
            time.sleep(0.5)
            self.assertFalse(os.path.exists(self.reminder_icon(SLUG)))

        with self.subTest("app_icon"):
            since = self.mock.last_seq()
            self.assertIsNone(self.icon_size(SLUG))
            # Both paths were read and both refused.
            paths = [e["pathname"] for e in self.mock.requests(host=app_host(SLUG), since=since)]
            self.assertEqual(paths, ["/icon-192.png", "/manifest.webmanifest",
                                     "/icons/icon-192.png"])
            self.assertEqual(self.icon_size(CONTROL), len(control_icon))

        with self.subTest("keep_icon"):
            self.assertEqual(self.keep_icon_answer(base64.b64encode(bomb).decode()),
                             "not a page the launcher opens outside itself")
            self.assertIs(self.keep_icon_answer(base64.b64encode(control_icon).decode()), False)

        with self.subTest("pin_shortcut"):
            builtin = self.shortcut_icon("converter")  # a web app: always the built-in icon
            self.assertEqual(self.shortcut_icon(SLUG), builtin)
            self.assertEqual(self.shortcut_icon(CONTROL), hashlib.sha256(control_icon).hexdigest())

        with self.subTest("window icon"):
            since = self.mock.last_seq()
            self.open_app(SLUG)
            self.mock.wait_for_request(host=app_host(SLUG), path="/icons/icon-192.png",
                                       since=since)
            time.sleep(1)
            window = self.shell.wait_for_window("Notes", mapped=True)
            launcher = self.shell.wait_for_window(LAUNCHER_TITLE)
            self.assertEqual(window_icons(window.id), window_icons(launcher.id))

        after = memory_kib(self.shell.pid)
        self.assertLess(after[0] - before[0], FLAT_KIB, f"peak resident size {before} -> {after}")
        self.assertLess(after[1] - before[1], FLAT_KIB, f"proportional set size {before} -> {after}")


class CommonIconSizesTest(NetShellTest):
    # Each app's icon (at both icon paths) is an all-black square of this many pixels a side.
    SIDES = {"notes": 512, "weather": 1024}
    BLACK = 0xFF000000

    def start_shell(self):
        for slug, side in self.SIDES.items():
            for path in ("/icon-192.png", "/icons/icon-192.png"):
                self.mock.add_knob(host=app_host(slug), path=path,
                                   png={"width": side, "height": side})
        super().start_shell()

    def test_large_icons_are_shown_scaled_to_256_pixels(self):
        for slug, title in (("notes", "Notes"), ("weather", "Weather")):
            with self.subTest(side=self.SIDES[slug]):
                self.open_app(slug)

                def scaled_icon():
                    icons = window_icons(self.shell.wait_for_window(title, mapped=True).id)
                    sizes = [(width, height) for width, height, _ in icons]
                    return sizes == [(256, 256)] and set(icons[0][2]) == {self.BLACK}
                wait_for(scaled_icon, message=f"the app's icon on the {title} window")


if __name__ == "__main__":
    unittest.main()
