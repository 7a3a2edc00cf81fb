"""The launcher by keyboard alone, with real key presses (xdotool): the arrows walk the tab row
round in either direction of writing, wide and narrow, with the focus on a tab after each press
(the Search screen takes it into its field only when search is asked for), a grid of tiles is one
Tab stop with the arrows inside, a tile's actions come up in a menu (whose waiting pin item Enter
leaves alone), the skip link leads to the content, signing out leaves the focus on "Sign in" and
signing in again on the chosen tab, Escape ends the wait for the browser, "Try again" keeps the
focus and its own outcome while a read nobody pressed for comes and fails, and while a read it
joined is slow, and a notice speaks only for its own lists: the catalogue back, its failure goes
while the pins are still read."""

import glob
import os
import time
import unittest

import testbed
from launcher_ui import SIGN_IN_TIMEOUT, LauncherUiTest
from shell_harness import LAUNCHER_TITLE, press_in, resize_x_window, wait_for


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
    selected: element.getAttribute('aria-selected') === 'true',
    field: element.matches('input.search__field'),
  };
})()"""

TRIED = "Tried again, without success."
CATALOGUE_NOTICE = "document.querySelector('#launcher-panel [data-testid=catalog-failed]')"
NOTICE = "document.querySelector('#launcher-panel .notice')"

# The tab row in a language of each kind, with the arrow that moves to the next tab and the one
# that moves back: right to left, the next tab is the one on the left.
TAB_ROW_LANGUAGES = [("en", "Right", "Left"), ("ja", "Right", "Left"), ("ar", "Left", "Right")]
# A wide window, and one too narrow for the My apps tab and for the whole row at once.
TAB_ROW_WIDTHS = [(1280, 7), (360, 6)]


class LauncherKeyboardTest(LauncherUiTest):
    def window(self):
        return self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True).id

    def focused(self):
        return self.launcher.evaluate(FOCUSED)

    def keys(self, *keys):
        press_in(self.window(), *keys)

    def wait_focus(self, predicate, message, timeout=10):
        return wait_for(lambda: (lambda now: now if now and predicate(now) else None)(self.focused()),
                        timeout, message=message)

    def focus_try_again(self, tab="apps"):
        """The tab with its catalogue failed, the focus put on the notice's "Try again"."""
        self.launcher.select_tab(tab)
        self.launcher.wait(
            f"{CATALOGUE_NOTICE}?.querySelector('button')?.textContent === 'Try again'",
            f"the failed catalogue on {tab}", timeout=30)
        self.launcher.evaluate(f"{CATALOGUE_NOTICE}.querySelector('button').focus()")

    def watch_page(self):
        """Notes whatever the page shows for a moment: "Loaded.", or the focus fallen to the body
        or moved to the screen."""
        self.launcher.evaluate("""(() => {
          window.__seen = {loaded: false, body: false, screen: false};
          const look = () => {
            if (document.querySelector('[data-testid=lists-loaded]')) window.__seen.loaded = true;
            if (document.activeElement === document.body) window.__seen.body = true;
            if (document.activeElement?.id === 'launcher-panel') window.__seen.screen = true;
          };
          new MutationObserver(look).observe(document.body, {subtree: true, childList: true});
          return true;
        })()""")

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

    def in_language(self, language):
        """The shell again, its launcher in `language` (as the desktop names it) and signed in."""
        self.shell_env.update({"LANGUAGE": language, "LANG": "C.UTF-8", "LC_ALL": None,
                               "LC_MESSAGES": None})
        self.restart_shell()
        self.launcher.wait("document.querySelector('#tab-home')"
                           " || document.querySelector('[data-testid=sign-in-button]')",
                           "the launcher", timeout=30)
        if not self.launcher.evaluate("!!document.querySelector('#tab-home')"):
            self.sign_in()
        self.assertEqual(self.launcher.evaluate("document.documentElement.lang"), language)

    def walk_tab_row(self, key, tabs, step):
        """From the first tab, `key` once for every tab: each press chooses the next tab round
        the row in `step`'s direction and leaves the focus on it."""
        self.launcher.select_tab(tabs[0])
        self.launcher.evaluate(f"document.querySelector('#tab-{tabs[0]}').focus()")
        for press in range(1, len(tabs) + 1):
            tab = tabs[press * step % len(tabs)]
            self.keys(key)
            self.wait_focus(lambda now, tab=tab: now["id"] == f"tab-{tab}" and now["selected"],
                            f"the focus on the {tab} tab after {press} x {key}")

    def test_the_arrows_walk_the_tab_row_with_the_focus_on_a_tab(self):
        for language, forward, back in TAB_ROW_LANGUAGES:
            self.in_language(language)
            window = self.window()
            for width, count in TAB_ROW_WIDTHS:
                with self.subTest(language=language, width=width):
                    resize_x_window(window, width, 800)
                    self.launcher.wait(f"window.innerWidth === {width} && "
                                       f"document.querySelectorAll('[role=tab]').length === {count}",
                                       f"a launcher {width} px wide with {count} tabs")
                    tabs = self.launcher.evaluate(
                        "[...document.querySelectorAll('[role=tab]')].map((tab) => tab.id.slice(4))")
                    self.walk_tab_row(forward, tabs, 1)
                    self.walk_tab_row(back, tabs, -1)

                    # Search reached by the arrows keeps the focus on its tab; Enter there, or
                    # Ctrl+K and "/" on any tab, ask for search and go into the field.
                    self.launcher.evaluate("document.querySelector('#tab-home').focus()")
                    self.keys(*[forward] * tabs.index("search"))
                    self.wait_focus(lambda now: now["id"] == "tab-search" and now["selected"],
                                    "the focus on the Search tab")
                    self.keys("Return")
                    self.wait_focus(lambda now: now["field"], "the search field after Enter")
                    for asks in ("ctrl+k", "slash"):
                        self.launcher.select_tab("apps")
                        self.launcher.evaluate("document.querySelector('#tab-apps').focus()")
                        self.keys(asks)
                        self.wait_focus(lambda now: now["field"], f"the search field after {asks}")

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

        # Signing out from the keyboard leaves the focus on the button that signs in again, and
        # signing in again on the chosen tab.
        self.launcher.select_tab("settings")
        self.launcher.evaluate("[...document.querySelectorAll('#launcher-panel button')]"
                               ".find((b) => b.textContent.trim() === 'Sign out').focus()")
        self.wait_focus(lambda now: now["text"] == "Sign out", "the Sign out button")
        self.keys("Return")
        self.wait_focus(lambda now: now["text"] == "Sign in", "the focus on Sign in")
        self.keys("Return")
        self.wait_focus(lambda now: now["id"] == "tab-home" and now["selected"],
                        "the focus on the Home tab after signing in again", timeout=SIGN_IN_TIMEOUT)

    def test_try_again_keeps_its_outcome_and_the_focus_through_a_read_nobody_pressed_for(self):
        """The catalogue failing (slowly): "Try again" by key fails; the network's return reads it
        again, and fails, without "Loaded." and without the focus leaving "Try again"; with the
        service back, "Try again" loads the lists and says so where the focus was."""
        failing = self.mock.add_knob(host=testbed.API_HOST, path="/v1/catalog", method="GET",
                                     status=503, json={"error": "unavailable"}, delay_ms=2000)
        self.sign_in()
        self.focus_try_again()
        self.keys("Return")
        self.launcher.wait(f"{CATALOGUE_NOTICE}?.textContent.includes('{TRIED}')",
                           "the failed retry", timeout=30)
        self.wait_focus(lambda now: now["text"] == "Try again", "the focus on Try again")

        self.watch_page()
        since = self.mock.last_seq()
        self.launcher.evaluate("window.dispatchEvent(new Event('online'))")
        self.mock.wait_for_request(host=testbed.API_HOST, path="/v1/catalog", method="GET",
                                   since=since, timeout=20)
        self.launcher.wait(
            f"{CATALOGUE_NOTICE} && !{CATALOGUE_NOTICE}.textContent.includes('{TRIED}')",
            "the failure again, no longer tried", timeout=30)
        self.assertEqual(self.focused()["text"], "Try again")
        self.assertEqual(self.launcher.evaluate("window.__seen"),
                         {"loaded": False, "body": False, "screen": False})

        self.mock.remove_knob(failing)
        self.keys("Return")
        self.wait_focus(lambda now: now["text"] == "Loaded.", "the focus on Loaded.", timeout=30)
        self.launcher.wait("document.querySelector('#launcher-panel li[data-slug=notes]')",
                           "the Apps list")

    def test_the_catalogue_back_goes_from_its_notice_while_the_pins_are_still_read(self):
        """Apps with the catalogue and the pins failing, every read of the pins slow: the network's
        return loads the catalogue at once, and its failure goes from beside the loaded apps while
        the pins' read is still on its way; the focus that was on "Try again" goes to the screen."""
        pins_delay_ms = 12_000  # under the launcher's 15 s limit on an API read
        catalogue = self.mock.add_knob(host=testbed.API_HOST, path="/v1/catalog", method="GET",
                                       status=503, json={"error": "unavailable"})
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/me/pins", method="GET", status=503,
                           json={"error": "unavailable"}, delay_ms=pins_delay_ms)
        self.sign_in()
        self.focus_try_again()
        self.wait_focus(lambda now: now["text"] == "Try again", "the focus on Try again")
        # The network's return reads the pins again, or joins a read already on its way (the
        # pins' own retry, 5 s after a failure). Either way that read must have most of its delay
        # ahead, so it is surely still on its way when the catalogue has come.
        def pins_reads():
            return self.mock.requests(host=testbed.API_HOST, path="/v1/me/pins", method="GET")

        def pins_idle_or_just_asked():
            now_ms = time.time() * 1000
            reads = pins_reads()
            return reads and all(read["status"] is not None or now_ms - read["time_ms"] < 2_000
                                 for read in reads)
        wait_for(pins_idle_or_just_asked, timeout=40,
                 message="no read of the pins on its way, or one just asked")
        self.watch_page()

        self.mock.remove_knob(catalogue)
        self.launcher.evaluate("window.dispatchEvent(new Event('online'))")
        self.launcher.wait(
            f"document.querySelector('#launcher-panel li[data-slug=notes]') && !{CATALOGUE_NOTICE}",
            "the loaded apps with no catalogue failure beside them", timeout=30)
        self.assertIn(None, [read["status"] for read in pins_reads()],
                      "no read of the pins on its way when the catalogue's notice went")
        self.wait_focus(lambda now: now["id"] == "launcher-panel", "the focus on the screen")
        self.assertEqual(self.launcher.evaluate("window.__seen"),
                         {"loaded": False, "body": False, "screen": True})

    def test_try_again_keeps_the_failure_and_the_focus_while_a_read_it_joined_is_slow(self):
        """Home with the catalogue failing at once while the pins' first read is slow (and fails):
        "Try again" by Enter leaves the catalogue's failure on screen and the focus on the button
        until the pins answer, then says "Tried again, without success." where the focus is."""
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/catalog", method="GET", status=503,
                           json={"error": "unavailable"})
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/me/pins", method="GET", status=503,
                           json={"error": "unavailable"}, delay_ms=12_000)
        self.sign_in()
        self.focus_try_again("home")
        self.wait_focus(lambda now: now["text"] == "Try again", "the focus on Try again")
        self.watch_page()

        self.keys("Return")
        self.wait_focus(lambda now: now["text"] == "Trying again…", "the press under way")
        pins = self.mock.requests(host=testbed.API_HOST, path="/v1/me/pins", method="GET")
        self.assertIn(None, [read["status"] for read in pins], "the pins' read answered already")
        self.assertTrue(self.launcher.evaluate(f"!!{CATALOGUE_NOTICE}"), "the failure left")

        self.launcher.wait(f"{NOTICE}?.textContent.includes('{TRIED}')", "the failed retry",
                           timeout=30)
        self.assertEqual(self.focused()["text"], "Try again")
        self.assertEqual(self.launcher.evaluate("window.__seen"),
                         {"loaded": False, "body": False, "screen": False})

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
