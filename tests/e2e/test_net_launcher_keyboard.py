"""The launcher by keyboard alone, with real key presses (xdotool): a grid of tiles is one Tab stop
with the arrows inside, a tile's actions come up in a menu, the skip link leads to the content, and
Escape ends the wait for the browser."""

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

    def test_a_grid_is_one_tab_stop_with_arrows_and_a_menu_inside(self):
        self.sign_in()
        self.launcher.select_tab("apps")
        self.launcher.wait("document.querySelectorAll('#launcher-panel li[data-slug]').length > 8",
                           "the Apps list")
        self.launcher.wait("document.querySelector('#launcher-panel .tile__action[aria-disabled=false]')",
                           "the pins known")
        slugs = self.tiles_in_order()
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
