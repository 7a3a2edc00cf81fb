"""The launcher and the account the stand-in keeps, in the real binary: the catalogue fetched
with the shell's identity and kept by the shell, the account's pins on Home, the lists of apps,
games and tools, a pin saved to the account, and an app opened from its tile with the analytics
hand-off. One shell start serves the whole road."""

import json
import unittest

import testbed
from launcher_ui import LauncherUiTest
from net_shell import app_host, app_page
from shell_harness import wait_for


class LauncherAccountTest(LauncherUiTest):
    def test_catalogue_pins_and_opening_from_a_tile(self):
        # In no collection and not recommended: on Home only as a pin.
        self.mock.set_pins(["packing"])
        self.sign_in()

        catalog = self.mock.wait_for_request(host=testbed.API_HOST, path="/v1/catalog")
        self.assertEqual({k: catalog["query"].get(k) for k in ("platform", "store")},
                         {"platform": "linux", "store": "direct"})
        kept = [e["slug"] for e in self.wait_for_kept_catalog()["entries"]]
        self.assertEqual(kept, [a["slug"] for a in testbed.FIXTURE["apps"]])

        wait_for(lambda: "packing" in self.launcher.tiles(), 20, message="the pinned app on Home")

        lists = {"apps": "hydrate", "games": "sudoku", "tools": "converter"}
        for tab, slug in lists.items():
            self.launcher.select_tab(tab)
            wait_for(lambda: slug in self.launcher.tiles(), 20,
                     message=f"{slug} listed under {tab}")
        self.assertNotIn("sudoku", self.launcher.tiles(), "a game listed among the tools")

        # A pin goes to the account.
        self.launcher.select_tab("apps")
        since = self.mock.last_seq()
        self.launcher.click("li[data-slug=weather] .tile__action[aria-pressed]")
        saved = self.mock.wait_for_request(host=testbed.API_HOST, path="/v1/me/pins",
                                           method="PUT", since=since)
        self.assertIn("weather", json.loads(saved["body"])["pins"])
        self.assertEqual(saved["status"], 200)
        self.launcher.wait("document.querySelector("
                           "'li[data-slug=weather] .tile__action[aria-pressed=true]')",
                           "the tile to show the pin")

        # Opening from the tile: the app's window at its own origin.
        since = self.mock.last_seq()
        self.launcher.click("li[data-slug=hydrate] .tile__open")
        page = self.mock.wait_for_request(host=app_host("hydrate"), method="GET", since=since,
                                          predicate=lambda e: e["pathname"] == "/")
        self.assertEqual(page["query"].get("from"), "shell")
        # The analytics hand-off of a first opening: "v1." + visitor + "." + session + ".1".
        self.assertRegex(page["query"].get("_cv", ""), r"^v1\.[^.]+\.[^.]+\.1$")
        self.shell.wait_for_window(testbed.APPS["hydrate"]["name"], mapped=True)
        self.shell.wait_for_load(url=app_page("hydrate"))
        self.assertEqual(self.call("list_apps"), ["hydrate"])


if __name__ == "__main__":
    unittest.main()
