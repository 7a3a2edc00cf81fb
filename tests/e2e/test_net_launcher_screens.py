"""The launcher's screens in the real shell against the test bed: each screen at the launcher's
widest and narrowest common widths, light and dark, kept as screenshots; and the roads through
them that reach the shell: opening an app, search from the keyboard, appearance,
start at login and deleting the account."""

import json
import os
import tempfile
import unittest

import testbed
from launcher_ui import LAYOUT_FAULTS
from shell_harness import (LAUNCHER_TITLE, LAUNCHER_URL, Shell, colour_count, resize_x_window,
                           wait_for)

SIGN_IN_TIMEOUT = 60.0
TABS = ["home", "apps", "games", "tools", "search", "settings"]



def setUpModule():
    if not testbed.in_testbed():
        raise RuntimeError("run this test through tests/e2e/testbed/run-in-netns.sh")


class LauncherScreensTest(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folders = {name: os.path.join(scratch.name, name)
                        for name in ("data", "config", "cache")}
        for folder in self.folders.values():
            os.makedirs(folder)
        testbed.install_fake_browser(data_home=self.folders["data"],
                                     config_home=self.folders["config"])
        self.env = testbed.fake_browser_env({
            "XDG_DATA_HOME": self.folders["data"],
            "XDG_CONFIG_HOME": self.folders["config"],
            "XDG_CACHE_HOME": self.folders["cache"],
        })
        self.artefacts = os.environ.get("CORVELLA_E2E_ARTEFACTS")
        if not self.artefacts:
            kept = tempfile.TemporaryDirectory()
            self.addCleanup(kept.cleanup)
            self.artefacts = kept.name
        os.makedirs(self.artefacts, exist_ok=True)
        self.shell = Shell(env=self.env).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
        self.sign_in()

    # ---- helpers

    def page(self, expression):
        return self.shell.evaluate(expression, url=LAUNCHER_URL)

    def wait_until(self, expression, message, timeout=20):
        return self.shell.wait_for_script(expression, url=LAUNCHER_URL, timeout=timeout,
                                          message=message)

    def click(self, selector):
        clicked = self.page(f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
                            " if (!e || e.disabled) return false; e.click(); return true; })()")
        self.assertTrue(clicked, f"no enabled {selector} to click")

    def click_button(self, text):
        clicked = self.page(
            "(() => { const b = [...document.querySelectorAll('button')]"
            f".find((e) => e.textContent.trim() === {json.dumps(text)} && !e.disabled);"
            " if (!b) return false; b.click(); return true; })()")
        self.assertTrue(clicked, f"no enabled button {text!r} to click")

    def sign_in(self):
        self.wait_until("!!document.querySelector('[data-testid=sign-in-button]')",
                        "the signed-out launcher", timeout=30)
        self.click("[data-testid=sign-in-button]")
        self.wait_until("!!document.querySelector('[data-testid=signed-in-account]')",
                        "the signed-in launcher", timeout=SIGN_IN_TIMEOUT)

    def select_tab(self, tab):
        self.click(f"#tab-{tab}")
        self.wait_until(f"document.querySelector('#tab-{tab}')"
                        "?.getAttribute('aria-selected') === 'true'", f"the {tab} tab")

    def wait_catalogue(self):
        self.select_tab("apps")
        self.wait_until("!!document.querySelector('[data-slug=notes]')", "the catalogue")

    def keep_screenshot(self, name):
        window = self.shell.window(LAUNCHER_TITLE)
        image = wait_for(lambda: (shot := self.shell.screenshot(window)) and
                         colour_count(shot) > 8 and shot,
                         message=f"a screen that is not blank: {name}")
        image.save(os.path.join(self.artefacts, f"launcher-{name}.png"))

    # ---- tests

    def test_every_screen_at_960_and_360_light_and_dark(self):
        window = self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        self.wait_catalogue()
        for width in (960, 360):
            resize_x_window(window.id, width, 700)
            self.wait_until(f"window.innerWidth === {width}", f"a launcher {width} px wide")
            for scheme in ("light", "dark"):
                self.select_tab("settings")
                self.click(f"input[name=appearance][value={scheme}]")
                self.wait_until(f"document.documentElement.dataset.scheme === '{scheme}'",
                                f"the {scheme} scheme")
                for tab in TABS:
                    self.select_tab(tab)
                    # Nothing is cut off sideways at this width.
                    overflow = self.page("document.documentElement.scrollWidth - window.innerWidth")
                    self.assertLessEqual(overflow, 0, f"{tab} at {width} px, {scheme}")
                    self.assertEqual(self.page(LAYOUT_FAULTS), [], f"{tab} at {width} px")
                    self.keep_screenshot(f"{tab}-{width}-{scheme}")

    def test_open_search_appearance_start_at_login_and_delete(self):
        self.wait_catalogue()
        # Open an app from the catalogue: its window, at its origin.
        self.click("[data-slug=notes] .tile__open")
        app = self.shell.wait_for_page(url=f"https://notes.{testbed.APPS_DOMAIN}/", timeout=30)
        self.assertTrue(app)

        # Search from the keyboard.
        self.page("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', ctrlKey: true}))")
        self.wait_until("document.activeElement?.type === 'search'", "the focused search field")
        self.page("(() => { const f = document.activeElement;"
                  " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')"
                  ".set.call(f, 'weath'); f.dispatchEvent(new Event('input', {bubbles: true})); })()")
        self.wait_until("document.querySelector('#search-results [data-slug]')?.dataset.slug"
                        " === 'weather'", "weather found")

        # Appearance is kept for the next start.
        self.select_tab("settings")
        self.click("input[name=appearance][value=dark]")
        self.assertEqual(self.page("localStorage.getItem('corvella:appearance')"), "dark")

        # Start at login switched on through the shell.
        startup = ("[...document.querySelectorAll('[role=switch]')].find((s) =>"
                   " document.getElementById(s.getAttribute('aria-labelledby'))"
                   ".textContent.includes('log in'))")
        self.wait_until(f"{startup} && !{startup}.disabled", "the start-at-login switch")
        self.page(f"{startup}.click()")
        self.wait_until(f"{startup}.getAttribute('aria-checked') === 'true'", "start at login on")
        autostart = os.path.join(self.folders["config"], "autostart")
        self.assertTrue(os.path.isdir(autostart) and os.listdir(autostart), autostart)

        # Delete the account: the maker is told, and the launcher starts over signed out. (The
        # device clear itself is the shell's; until it is built, the launcher keeps the deleted
        # user's mark so that the next start clears again.)
        self.page("window.beforeDeletion = true")
        self.click_button("Delete my account")
        self.click_button("Delete")
        self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path="/api/shell/delete-account",
                                   method="POST")
        self.wait_until("!window.beforeDeletion"
                        " && !!document.querySelector('[data-testid=sign-in-button]')",
                        "the launcher started over, signed out", timeout=30)
        self.assertIn(testbed.USER["id"], self.mock.state()["deleted_accounts"])

if __name__ == "__main__":
    unittest.main()
