"""App windows of the real shell against the stand-in services: what a new window loads and what
its page is given, how an open window comes back, the launcher's window commands as the X server
sees them, and the per-window bookkeeping that list_apps shows."""

import json
import time
import unittest

import testbed
from net_shell import (HANDOFF, NetShellTest, app_host, app_page, expected_handshake, invoke,
                       require_testbed, send_close_request)
from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, resize_x_window, wait_for, window_icons


def setUpModule():
    require_testbed()


# A request every window of "notes" (which declares notify.ask) has answered while its bridge
# session lives.
NOTIFY_STATE = {"v": 1, "id": "state-1", "cap": "notify.ask", "method": "state"}

# Reads, in the page, how the two globals are defined and what a same-origin frame sees.
GLOBALS_PROBE = """new Promise((resolve, reject) => {
  const shell = Object.getOwnPropertyDescriptor(window, '__CORVELLA_SHELL__');
  const bridge = Object.getOwnPropertyDescriptor(globalThis, '__CORVELLA_BRIDGE__');
  const thrown = (run) => {
    try { run(); return null; } catch (e) { return e.name + ': ' + e.message; }
  };
  const facts = {
    shell: [shell.writable, shell.configurable, shell.enumerable],
    bridge: [bridge.writable, bridge.configurable, bridge.enumerable],
    frozen: [Object.isFrozen(window.__CORVELLA_SHELL__),
             Object.isFrozen(window.__CORVELLA_SHELL__.capabilities['notify.ask']),
             Object.isFrozen(window.__CORVELLA_BRIDGE__)],
    reassign: thrown(() => { 'use strict'; window.__CORVELLA_SHELL__ = {}; }),
    nested: thrown(() => {
      'use strict';
      window.__CORVELLA_SHELL__.capabilities['notify.ask'].state = 'x';
    }),
    bridgeApi: [typeof __CORVELLA_BRIDGE__.post, typeof __CORVELLA_BRIDGE__.listen],
    postNumber: thrown(() => __CORVELLA_BRIDGE__.post(1)),
    listenNull: thrown(() => __CORVELLA_BRIDGE__.listen(null)),
  };
  const frame = document.createElement('iframe');
  frame.src = '/frame';
  frame.onload = () => {
    facts.frame = [typeof frame.contentWindow.__CORVELLA_SHELL__,
                   typeof frame.contentWindow.__CORVELLA_BRIDGE__];
    frame.remove();
    resolve(facts);
  };
  frame.onerror = reject;
  document.body.appendChild(frame);
})"""


class NewAppWindowTest(NetShellTest):
    def test_new_window_loads_the_app_origin_with_from_shell_first_and_the_handoff_pair(self):
        self.set_test_handoff()
        for slug, path, sent, fragment in (
                ("notes", None, f"/?from=shell&_cv={HANDOFF}", ""),
                # The path's own pairs follow from=shell (its own "from" is dropped), the hand-off
                # pair comes last; the fragment stays in the page's address only.
                ("weather", "/week?days=7&from=elsewhere#today",
                 f"/week?from=shell&days=7&_cv={HANDOFF}", "#today")):
            with self.subTest(slug=slug):
                entry = self.open_app(slug, path)
                self.assertEqual(entry["path"], sent)
                self.assertEqual(self.evaluate(slug, "location.href"),
                                 f"https://{app_host(slug)}{sent}{fragment}")
                window = self.shell.wait_for_window(testbed.APPS[slug]["name"], mapped=True)
                self.assertEqual((window.width, window.height), (1100, 780))
        self.assertEqual(self.call("list_apps"), ["weather", "notes"])

    def test_handshake_follows_the_apps_device_entries_and_the_bridge_is_bound(self):
        # No account was ever reported on this fresh start: the member is left out.
        for slug in ("notes", "weather", "chess"):
            with self.subTest(slug=slug):
                self.open_app(slug)
                self.assertEqual(
                    self.evaluate(slug, "JSON.stringify(window.__CORVELLA_SHELL__)"),
                    expected_handshake(testbed.APPS[slug]["device"]))
        facts = self.evaluate("notes", GLOBALS_PROBE)
        # In strict mode changing the handshake throws (the engine words the message).
        for change in ("reassign", "nested"):
            self.assertRegex(facts.pop(change) or "", "^TypeError: ", change)
        self.assertEqual(facts, {
            "shell": [False, False, True],
            "bridge": [False, False, False],
            "frozen": [True, True, True],
            "bridgeApi": ["function", "function"],
            "postNumber": "TypeError: the bridge carries strings",
            "listenNull": "TypeError: listen takes a function",
            # The scripts run in the main frame only.
            "frame": ["undefined", "undefined"],
        })


class OtherOriginTest(NetShellTest):
    def test_a_page_of_another_origin_never_shows_in_an_app_window(self):
        browser = testbed.FakeBrowserLog()
        browser.clear()
        self.call("app_account", {"user": "alice"})
        self.open_app("notes")
        self.assertEqual(self.evaluate("notes", "typeof window.__CORVELLA_SHELL__"), "object")
        home = self.evaluate("notes", "location.href")
        # A link inside the app that the app's server sends on to another app: the redirect is
        # a navigation of the window like any other, so the other app's page goes to the system
        # browser (the person followed the link) and the window keeps its own page and scripts.
        landing = app_page("weather") + "landing"
        self.mock.add_knob(host=app_host("notes"), path="/elsewhere", redirect=landing)
        since = self.mock.last_seq()
        self.shell.evaluate("location.href = '/elsewhere'; true", url=app_page("notes"),
                            user_gesture=True)
        browser.wait_for(predicate=lambda entry: entry["url"] == landing)
        self.assertEqual(self.mock.requests(host=app_host("weather"), since=since), [])
        self.assertEqual(self.evaluate("notes", "[location.href, typeof window.__CORVELLA_SHELL__,"
                                                " typeof globalThis.__CORVELLA_BRIDGE__]"),
                         [home, "object", "object"])


class WindowMinimumTest(NetShellTest):
    MIN_SIZE = (360, 480)

    def check_minimum(self, title, page_prefix):
        window = self.shell.wait_for_window(title, mapped=True)
        # The minimum is the whole window's, with the menu bar inside it.
        self.assertEqual(window.min_size, self.MIN_SIZE)
        resize_x_window(window.id, 200, 150)
        smallest = wait_for(lambda: (w := self.shell.window(title)) and
                            (w.width, w.height) == self.MIN_SIZE and w,
                            message=f"{title} at its minimum size")
        # With no window manager on the test display the X server takes the 200 x 150 first and
        # the page may see it for a moment before the window grows back to its minimum: wait for
        # the page to settle at the window's width (a page stuck narrower fails by timeout).
        inner = self.shell.wait_for_script(f"window.innerWidth === {smallest.width} && "
                                           "window.innerHeight < 480 && "
                                           "[window.innerWidth, window.innerHeight]",
                                           url=page_prefix, message="the page at the window's width")
        self.assertGreater(inner[1], 400)

    def test_app_and_tool_windows_are_at_least_360_by_480_menu_bar_included(self):
        self.open_app("notes")
        self.check_minimum("Notes", app_page("notes"))
        self.assertIsNone(self.call("open_tool", {"slug": "converter"}))
        self.shell.wait_for_load(url=testbed.tool_url("converter"))
        self.check_minimum(testbed.APPS["converter"]["name"], testbed.tool_url("converter"))


class OpenAppWindowTest(NetShellTest):
    def mark_page(self, slug):
        self.evaluate(slug, "window.__kept = 'same page'; true")

    def page_mark(self, slug):
        return self.evaluate(slug, "window.__kept || null")

    def test_reopening_without_a_path_brings_the_window_back_without_a_load(self):
        self.open_app("notes")
        self.open_app("weather")
        self.mark_page("notes")
        self.assertIsNone(self.call("hide_app", {"slug": "notes"}))
        hidden = self.shell.wait_for_window("Notes", mapped=False)
        since = self.mock.last_seq()
        self.assertIsNone(self.call("open_app", {"slug": "notes"}))
        shown = self.shell.wait_for_window("Notes", mapped=True)
        self.assertEqual(shown.id, hidden.id)
        self.assertEqual(self.page_mark("notes"), "same page")
        self.assertEqual(self.page_requests(app_host("notes"), since), [])
        # Opening again makes it the most recent app.
        self.assertEqual(self.call("list_apps"), ["notes", "weather"])

    def test_reopening_with_a_path_navigates_the_window_without_the_handoff_pair(self):
        self.set_test_handoff()
        self.open_app("notes")
        before = self.shell.window("Notes")
        self.mark_page("notes")
        entry = self.open_app("notes", "/second?x=1&from=elsewhere#top")
        self.assertEqual(entry["path"], "/second?from=shell&x=1")
        self.shell.wait_for_script("window.__kept === undefined && "
                                   "document.getElementById('path') !== null",
                                   url=app_page("notes"))
        self.assertEqual(self.evaluate("notes", "location.href"),
                         "https://notes.corvella.page/second?from=shell&x=1#top")
        self.assertEqual(self.shell.window("Notes").id, before.id)
        # The navigated document still runs the window's document-start scripts.
        self.assertEqual(self.evaluate("notes", "typeof window.__CORVELLA_SHELL__"), "object")

    def test_record_and_path_are_checked_even_for_an_open_window(self):
        self.open_app("notes")
        window = self.shell.window("Notes")
        since = self.mock.last_seq()
        for path in ("second", "/a/../b", "/%2e%2e/secret", "//elsewhere.example/x",
                     "/x\\y"):
            with self.subTest(path=path):
                self.assertEqual(self.refusal("open_app", {"slug": "notes", "path": path}),
                                 "not a path inside the app")
        # A catalogue without the app leaves its open window without a record.
        weather_only = {"entries": [e for e in testbed.FIXTURE["apps"] if e["slug"] == "weather"]}
        self.call("catalog_keep", {"answer": {"status": 200, "etag": None, "cacheControl": None,
                                              "body": json.dumps(weather_only)}})
        self.assertEqual(self.refusal("open_app", {"slug": "notes"}), "unknown app")
        self.assertEqual(self.refusal("open_app", {"slug": "ghost"}), "unknown app")
        self.assertEqual(self.page_requests(app_host("notes"), since), [])
        self.assertEqual(self.shell.window("Notes").id, window.id)


class WindowCommandsTest(NetShellTest):
    def test_show_hide_and_close_act_on_the_x_windows_and_list_apps_keeps_the_order(self):
        for slug in ("notes", "weather", "chess"):
            self.open_app(slug)
        self.assertEqual(self.call("list_apps"), ["chess", "weather", "notes"])

        self.assertIsNone(self.call("hide_app", {"slug": "weather"}))
        self.shell.wait_for_window("Weather", mapped=False)
        self.assertIsNone(self.call("show_app", {"slug": "weather"}))
        self.shell.wait_for_window("Weather", mapped=True)
        # Hiding and showing keep every app's place.
        self.assertEqual(self.call("list_apps"), ["chess", "weather", "notes"])

        self.assertIsNone(self.call("close_app", {"slug": "chess"}))
        self.wait_window_gone("Chess")
        self.assertEqual(self.call("list_apps"), ["weather", "notes"])
        self.assertTrue(self.shell.window("Notes").mapped)

        for command, args, refused in (
                ("show_app", {"slug": "chess"}, "unknown app"),
                ("hide_app", {"slug": "chess"}, "unknown app"),
                ("open_tool", {"slug": "app-builder"}, "unknown app"),
                ("open_tool", {"slug": "app-builder", "name": "Builder"}, "unknown app"),
                ("show_app", {"slug": "Notes"}, "not an app slug"),
                ("close_app", {"slug": "xn--notes"}, "not an app slug"),
                ("hide_app", {"slug": "_launcher"}, "not an app slug")):
            with self.subTest(command=command, args=args):
                self.assertEqual(self.refusal(command, args), refused)
        # Closing an app without a window is no error.
        self.assertIsNone(self.call("close_app", {"slug": "chess"}))
        self.assertEqual(self.call("list_apps"), ["weather", "notes"])
        self.assertEqual(sorted(w.title for w in self.shell.windows() if w.mapped),
                         ["Corvella", "Notes", "Weather"])

    def test_a_closed_app_reopens_as_a_new_window_that_stays_listed(self):
        self.set_test_handoff()
        self.open_app("notes")
        first = self.shell.window("Notes")
        self.evaluate("notes", "window.__kept = 1; true")
        # Closed and opened again in one go, as fast as the launcher can ask: the old window's
        # end must not take the new window's place in the list with it.
        since = self.mock.last_seq()
        self.shell.evaluate(f"{invoke('close_app', {'slug': 'notes'})}"
                            f".then(() => {invoke('open_app', {'slug': 'notes'})})",
                            url=LAUNCHER_URL)
        entry = self.mock.wait_for_request(host=app_host("notes"), path="/", since=since)
        self.assertEqual(entry["path"], f"/?from=shell&_cv={HANDOFF}")
        self.shell.wait_for_script("document.readyState === 'complete' && "
                                   "window.__kept === undefined", url=app_page("notes"))
        second = self.shell.window("Notes")
        self.assertNotEqual(second.id, first.id)
        self.assertEqual(self.call("list_apps"), ["notes"])
        # The new window's bridge session is in place: its page's requests are answered.
        self.assertTrue(self.bridge_answer("notes", NOTIFY_STATE)["ok"])

        # A window the user closes is forgotten by its own end; only its own app goes.
        self.open_app("chess")
        send_close_request(second.id)
        self.wait_window_gone("Notes")
        self.wait_list_apps(["chess"])
        self.open_app("notes")
        self.assertEqual(self.call("list_apps"), ["notes", "chess"])
        send_close_request(self.shell.window("Chess").id)
        self.wait_window_gone("Chess")
        self.wait_list_apps(["notes"])
        self.assertTrue(self.shell.window("Notes").mapped)
        self.assertTrue(self.bridge_answer("notes", NOTIFY_STATE)["ok"])


# Every shell window's web view says it is this shell, and keeps the page's overscroll behaviour.
USER_AGENT = ("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
              "Version/17.0 Safari/605.1.15 CorvellaShell/0.3.4")
OVERSCROLL_PROBE = """(() => {
  document.documentElement.style.overscrollBehavior = 'none';
  document.body.style.overscrollBehavior = 'contain';
  return [navigator.userAgent, getComputedStyle(document.documentElement).overscrollBehavior,
          getComputedStyle(document.body).overscrollBehavior];
})()"""


class WindowSettingsTest(NetShellTest):
    def test_every_window_kind_has_the_shells_user_agent_and_overscroll_style(self):
        since = self.mock.last_seq()
        self.open_app("notes")
        self.assertIsNone(self.call("open_tool", {"slug": "converter"}))
        tool_page = testbed.tool_url("converter")
        self.shell.wait_for_load(url=tool_page)
        for page in (LAUNCHER_URL, app_page("notes"), tool_page):
            with self.subTest(page=page):
                self.assertEqual(self.shell.evaluate(OVERSCROLL_PROBE, url=page),
                                 [USER_AGENT, "auto", "auto"])
        # The page loads themselves carry it too.
        for host, path in ((app_host("notes"), "/"), (testbed.SITE_DOMAIN, "/converter")):
            (entry, *_) = [e for e in self.mock.requests(host=host, since=since)
                           if e["pathname"] == path]
            self.assertEqual(entry["header"].get("user-agent"), USER_AGENT)


class WindowIconTest(NetShellTest):
    """A new app window shows the app's own icon, fetched from its origin; without one it keeps
    the shell's icon."""

    def icons_of(self, title):
        return window_icons(self.shell.wait_for_window(title, mapped=True).id)

    def test_the_apps_icon_becomes_the_window_icon(self):
        colour = int(testbed.APPS["notes"]["themeColor"][1:], 16)
        default = self.icons_of(LAUNCHER_TITLE)
        self.assertTrue(default)
        self.open_app("notes")

        def apps_icon():
            # The stand-in's icon: the app's colour, a white disc in the middle.
            return [(w, h) for w, h, pixels in self.icons_of("Notes")
                    if (w, h) == (192, 192) and pixels[0] == 0xFF000000 | colour
                    and pixels[96 * 192 + 96] == 0xFFFFFFFF]
        wait_for(apps_icon, message="the app's icon on its window")

    def test_the_shells_icon_stays_when_icon_and_manifest_answer_404(self):
        for path in ("/icon-192.png", "/manifest.webmanifest"):
            self.mock.add_knob(host=app_host("notes"), path=path, status=404)
        since = self.mock.last_seq()
        self.open_app("notes")
        self.mock.wait_for_request(host=app_host("notes"), path="/manifest.webmanifest",
                                   since=since)
        # The fetch has ended with no icon; an icon it set would be on its way to the window.
        time.sleep(1)
        self.assertEqual(self.icons_of("Notes"), self.icons_of(LAUNCHER_TITLE))
        paths = [e["pathname"] for e in self.mock.requests(host=app_host("notes"), since=since)]
        self.assertNotIn("/icons/icon-192.png", paths)


if __name__ == "__main__":
    unittest.main()
