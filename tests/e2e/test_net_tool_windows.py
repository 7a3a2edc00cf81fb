"""Tool windows of the real shell against the stand-in site: the maker's tool pages, opened with
the hand-off pair and without anything of the app bridge."""

import unittest

import testbed
from net_shell import HANDOFF, NetShellTest, require_testbed
from shell_harness import wait_for

TOOL = "converter"
TOOL_PAGE = f"{testbed.SITE_ORIGIN}/{TOOL}"


def setUpModule():
    require_testbed()


class ToolWindowTest(NetShellTest):
    def test_tool_page_carries_the_handoff_pair_and_sees_no_bridge(self):
        self.set_test_handoff()
        since = self.mock.last_seq()
        # The catalogue's name wins over the name the launcher passes.
        self.assertIsNone(self.call("open_tool", {"slug": TOOL, "name": "Unit helper"}))
        entry = self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path=f"/{TOOL}", since=since)
        self.assertEqual(entry["path"], f"/{TOOL}?_cv={HANDOFF}")
        self.shell.wait_for_load(url=TOOL_PAGE)
        self.assertEqual(
            self.shell.evaluate("[location.href, typeof window.__CORVELLA_SHELL__, "
                                "typeof window.__CORVELLA_BRIDGE__]", url=TOOL_PAGE),
            [f"{TOOL_PAGE}?_cv={HANDOFF}", "undefined", "undefined"])
        window = self.shell.wait_for_window("Converter", mapped=True)
        self.assertEqual((window.width, window.height), (1100, 780))
        # A tool window is no app window: nothing to list, and the app commands do not reach it.
        self.assertEqual(self.call("list_apps"), [])
        self.assertEqual(self.refusal("hide_app", {"slug": f"_tool-{TOOL}"}), "not an app slug")
        self.assertEqual(self.refusal("show_app", {"slug": TOOL}), "unknown app")

    def test_reopening_a_tool_keeps_its_page_and_title(self):
        self.call("open_tool", {"slug": TOOL})
        self.shell.wait_for_load(url=TOOL_PAGE)
        window = self.shell.wait_for_window("Converter", mapped=True)
        self.shell.evaluate("window.__kept = 'same page'; true", url=TOOL_PAGE)
        since = self.mock.last_seq()
        self.assertIsNone(self.call("open_tool", {"slug": TOOL, "name": "Another name"}))
        self.assertEqual(self.shell.evaluate("window.__kept || null", url=TOOL_PAGE), "same page")
        self.assertEqual(self.page_requests(testbed.SITE_DOMAIN, since), [])
        self.assertEqual([w.id for w in self.shell.windows("Converter")], [window.id])

    def test_a_tool_no_record_names_takes_its_title_from_the_name_argument(self):
        # The site answers these with its 404 page; the titles come from the shell alone.
        for slug, name, title in (("calc", "Pocket calc", "Pocket calc"),
                                  ("abacus", None, ""),
                                  ("ruler", "ruler", "")):
            with self.subTest(slug=slug):
                known = {w.id for w in self.shell.windows()}
                args = {"slug": slug} if name is None else {"slug": slug, "name": name}
                self.assertIsNone(self.call("open_tool", args))
                self.shell.wait_for_load(url=f"{testbed.SITE_ORIGIN}/{slug}")
                [new] = wait_for(lambda: [w for w in self.shell.windows()
                                          if w.id not in known and w.mapped],
                                 message=f"the window of {slug}")
                self.assertEqual(new.title, title)

if __name__ == "__main__":
    unittest.main()
