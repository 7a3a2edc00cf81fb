"""Links into apps, handed to the running shell by a second launch, and the pages the launcher
opens outside: a known app opens at the link's path, a web app as a tool window, the app's root
or a path that is only the hand-off pair brings an open window forward without a load, and
open_external hands the maker's pages to the desktop's opener."""

import time
import unittest
from urllib.parse import quote

import testbed
from net_shell import HANDOFF, NetShellTest, app_host, require_testbed
from shell_harness import LAUNCHER_TITLE, opened_outside, run_once, wait_for


def setUpModule():
    require_testbed()


def open_link(slug, path=None):
    return f"corvella://open/{slug}" + ("" if path is None else f"?path={quote(path, safe='')}")


class LinkRouterTest(NetShellTest):
    def launch_with(self, link):
        launched = run_once([link], env=self.shell_env, timeout=30)
        self.assertEqual(launched.returncode, 0, launched.stderr)

    def test_a_link_opens_a_known_app_at_its_path_and_its_root_brings_it_forward(self):
        since = self.mock.last_seq()
        self.launch_with(open_link("notes", "/notebook?page=2#top"))
        page = self.mock.wait_for_request(host=app_host("notes"), method="GET", since=since,
                                          predicate=lambda e: e["pathname"] == "/notebook")
        self.assertEqual(page["query"].get("page"), "2")
        window = self.shell.wait_for_window(testbed.APPS["notes"]["name"], mapped=True)
        self.assertEqual(self.call("list_apps"), ["notes"])
        self.assertTrue(self.shell.window(LAUNCHER_TITLE).mapped, "the launcher came forward")

        # The app's root, and a path that holds only the hand-off pair, name no page: the open
        # window comes forward as it is.
        self.set_test_handoff()
        self.evaluate("notes", "window.__kept = 'same page'; true")
        since = self.mock.last_seq()
        for path in (None, "/", f"/?_cv={HANDOFF}"):
            self.launch_with(open_link("notes", path))
        time.sleep(1.5)  # each link is routed on a thread of its own
        self.assertEqual(self.call("list_apps"), ["notes"])
        self.assertEqual(self.page_requests(app_host("notes"), since), [])
        self.assertEqual(self.evaluate("notes", "window.__kept || null"), "same page")
        self.assertEqual([w.id for w in self.shell.windows(testbed.APPS["notes"]["name"])],
                         [window.id])

    def test_a_link_to_a_web_app_opens_it_as_a_tool_window(self):
        since = self.mock.last_seq()
        self.launch_with(open_link("converter", "/ignored"))
        entry = self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path="/converter",
                                           since=since)
        self.assertEqual(entry["method"], "GET")
        self.shell.wait_for_window("Converter", mapped=True)
        self.assertEqual(self.call("list_apps"), [])
        self.assertEqual(self.page_requests(app_host("converter"), since), [])

    def test_open_external_hands_the_makers_pages_to_the_opener(self):
        pages = [f"{testbed.SITE_ORIGIN}/terms", f"{testbed.SITE_ORIGIN}/account/profile",
                 f"{testbed.SITE_ORIGIN}/notes"]
        for url in pages:
            self.assertIsNone(self.call("open_external", {"url": url}))
        wait_for(lambda: opened_outside() == pages, 10, message="the opener's log")
        for url in (f"{testbed.SITE_ORIGIN}/terms?x=1", f"{testbed.SITE_ORIGIN}/Notes",
                    "https://example.com/terms"):
            self.assertEqual(self.refusal("open_external", {"url": url}),
                             "not a page the launcher opens outside itself")
        self.assertEqual(opened_outside(), pages)


if __name__ == "__main__":
    unittest.main()
