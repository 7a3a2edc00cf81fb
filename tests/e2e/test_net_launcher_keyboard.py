"""The launcher by keyboard alone, with real key presses (xdotool): a grid of tiles is one Tab stop
with the arrows inside, a tile's actions come up in a menu (whose waiting pin item Enter leaves
alone), the skip link leads to the content, signing out leaves the focus on "Sign in", and Escape
ends the wait for the browser."""

import glob
import os
import time
import unittest

import testbed
from launcher_ui import LauncherUiTest
from shell_harness import LAUNCHER_TITLE, press_in, wait_for


FOCUSED = """(() => {
  const element = document.activeElement;
  if (!element) return {tile: null, grid: null, role: null, text: '', id: null};
  const tile = element.closest('li[data-slug]');
  return {
    tile: tile ? tile.dataset.slug : null,
    grid: element.closest('ul')?.getAttribute('aria-label') ?? null,
    role: element.getAttribute('role'),
    waits: element.getAttribute('aria-disabled') === 'true',
    text: element.textContent.trim().slice(0, 60),
    id: element.id || null,
  };
})()"""


class LauncherKeyboardTest(LauncherUiTest):
    def window(self):
        return self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True).id

    def focused(self):
        return self.launcher.evaluate(FOCUSED)

    def keys(self, *keys):
        press_in(self.window(), *keys)

    def wait_focus(self, predicate, message):
        return wait_for(lambda: (lambda now: now if now and predicate(now) else None)(self.focused()),
                        10, message=message)

    def tiles_in_order(self):
        return self.launcher.evaluate(
            "[...document.querySelectorAll('#launcher-panel ul[aria-label=Apps] > li')]"
            ".map((tile) => tile.dataset.slug)")

    def columns(self):
        return self.launcher.evaluate(
            "getComputedStyle(document.querySelector('#launcher-panel ul[aria-label=Apps]'))"
            ".gridTemplateColumns.split(' ').length")

    def menu_entries(self):
        folder = os.path.join(self.shell_env["XDG_DATA_HOME"], "applications")
        return glob.glob(os.path.join(folder, "*.shell.app.*.desktop"))

    def test_a_grid_is_one_tab_stop_with_arrows_and_a_menu_inside(self):
        # The account's pins come slowly: the tile menu's pin item waits meanwhile.
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/me/pins", method="GET",
                           delay_ms=8000, times=1)
        since = self.mock.last_seq()
        self.sign_in()
        self.launcher.select_tab("apps")
        self.launcher.wait("document.querySelectorAll('#launcher-panel li[data-slug]').length > 8",
                           "the Apps list")
        self.assertTrue(self.launcher.evaluate(
            "!!document.querySelector('#launcher-panel .tile__action[aria-disabled=true]')"),
            "the pins still on their way")
        slugs = self.tiles_in_order()
        self.launcher.evaluate("document.querySelector('#tab-apps').focus()")
        self.keys("Tab", "Tab")
        self.wait_focus(lambda now: now["tile"] == slugs[0], "the first tile")
        self.keys("shift+F10")
        self.wait_focus(lambda now: now["role"] == "menuitem" and now["waits"]
                        and now["text"].startswith("Pin "), "the menu's waiting pin item")
        # Enter on the item the person reached does nothing: no pin, no menu entry.
        self.keys("Return")
        time.sleep(1)
        self.assertTrue(self.focused()["waits"], "the focus stays on the waiting item")
        self.assertEqual(self.menu_entries(), [])
        self.assertEqual(self.mock.requests(host=testbed.API_HOST, path="/v1/me/pins",
                                            method="PUT", since=since), [])
        self.keys("Escape")
        self.wait_focus(lambda now: now["tile"] == slugs[0] and now["role"] is None,
                        "the menu closed")

        self.launcher.wait("document.querySelector('#launcher-panel .tile__action[aria-disabled=false]')",
                           "the pins known", timeout=30)
        # From the selected tab: the account chip, then the grid's one stop, then out of it.
        self.launcher.evaluate("document.querySelector('#tab-apps').focus()")
        self.keys("Tab", "Tab")
        self.wait_focus(lambda now: now["tile"] == slugs[0], "the first tile")
        # One more Tab leaves the grid: no other tile takes it.
        self.keys("Tab")
        self.wait_focus(lambda now: now["grid"] != "Apps", "the focus out of the grid")
        self.launcher.evaluate("document.querySelector('#tab-apps').focus()")
        self.keys("Tab", "Tab")
        self.wait_focus(lambda now: now["tile"] == slugs[0], "back on the first tile")

        self.keys("Right", "Right")
        self.wait_focus(lambda now: now["tile"] == slugs[2], "the third tile")
        columns = self.columns()
        self.keys("Down")
        self.wait_focus(lambda now: now["tile"] == slugs[2 + columns], "the tile below")
        self.keys("End")
        self.wait_focus(lambda now: now["tile"] == slugs[-1], "the last tile")
        self.keys("Home")
        self.wait_focus(lambda now: now["tile"] == slugs[0], "the first tile again")

        # The tile's actions: the menu key opens them, Return pins, and the focus comes back.
        since = self.mock.last_seq()
        self.keys("shift+F10")
        self.wait_focus(lambda now: now["role"] == "menuitem" and now["text"].startswith("Pin "),
                        "the tile's menu")
        self.keys("Return")
        self.wait_focus(lambda now: now["tile"] == slugs[0] and now["role"] is None,
                        "the focus back on the tile")
        self.mock.wait_for_request(host=testbed.API_HOST, path="/v1/me/pins", method="PUT",
                                   since=since)
        self.keys("shift+F10")
        self.wait_focus(lambda now: now["role"] == "menuitem", "the menu again")
        self.keys("Escape")
        self.wait_focus(lambda now: now["tile"] == slugs[0] and now["role"] is None,
                        "the menu closed")
        self.assertFalse(self.launcher.evaluate("!!document.querySelector('[role=menu]')"))

    def test_the_skip_link_leads_to_the_content(self):
        self.sign_in()
        self.launcher.evaluate("document.activeElement?.blur()")
        self.keys("Tab")
        self.wait_focus(lambda now: now["text"] == "Skip to content", "the skip link")
        self.assertTrue(self.launcher.evaluate(
            "getComputedStyle(document.activeElement).transform === 'none'"),
            "the skip link shows while it has the focus")
        self.keys("Return")
        self.wait_focus(lambda now: now["id"] == "launcher-panel", "the content")

        # Signing out from the keyboard leaves the focus on the button that signs in again.
        self.launcher.select_tab("settings")
        self.launcher.evaluate("[...document.querySelectorAll('#launcher-panel button')]"
                               ".find((b) => b.textContent.trim() === 'Sign out').focus()")
        self.wait_focus(lambda now: now["text"] == "Sign out", "the Sign out button")
        self.keys("Return")
        self.wait_focus(lambda now: now["text"] == "Sign in", "the focus on Sign in")

    def test_escape_ends_the_wait_for_the_browser(self):
        self.mock.set_browser_decision("ignore")
        self.launcher.wait("document.querySelector('[data-testid=sign-in-button]:not([disabled])')",
                           "the sign-in button")
        self.launcher.click("[data-testid=sign-in-button]")
        self.launcher.wait("document.querySelector('[data-testid=sign-in-waiting]')", "the wait")
        self.keys("Escape")
        self.launcher.wait("!document.querySelector('[data-testid=sign-in-waiting]')"
                           " && document.querySelector('[data-testid=sign-in-button]')",
                           "the sign-in screen again")


if __name__ == "__main__":
    unittest.main()
