"""Window menus driven by real key presses (xdotool) on app and tool windows of the test bed:
reload, back and forward, full screen, showing the launcher on a tab, closing, the page's back
hook, the app's own rows and tabs, Permissions, Open in browser and Quit."""

import json
import time
import unittest

from Xlib import X, display as xdisplay

import testbed
from net_shell import NetShellTest, SharedNetShellTest, app_host, app_page, require_testbed
from shell_harness import LAUNCHER_URL, opened_outside, press_in, wait_for, xdotool

APP = "notes"
TOOL = "converter"
TOOL_PAGE = testbed.tool_url(TOOL)


def setUpModule():
    require_testbed()


class RootWatch:
    """Client messages sent to the root window: how a window asks the window manager for a
    state such as full screen (Xvfb runs none, so the request itself is what can be seen)."""

    def __init__(self):
        self.display = xdisplay.Display()
        self.display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self.state = self.display.intern_atom("_NET_WM_STATE")
        self.fullscreen = self.display.intern_atom("_NET_WM_STATE_FULLSCREEN")

    def fullscreen_requests(self, window_id):
        """The full-screen requests (1 add, 0 remove) of the window seen so far."""
        found = []
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type != X.ClientMessage or event.client_type != self.state:
                continue
            if event.window.id != window_id:
                continue
            action, first, second = event.data[1][:3]
            if self.fullscreen in (first, second):
                found.append(action)
        return found

    def close(self):
        self.display.close()


class WindowMenuTest(SharedNetShellTest):
    def app_window(self):
        return self.shell.wait_for_window("Notes", mapped=True)

    def test_accelerators_of_an_app_window(self):
        self.open_app(APP, "/first")
        window = self.app_window()
        page = app_page(APP)

        # Reload.
        self.shell.evaluate("window.__kept = 1; true", url=page)
        press_in(window.id, "ctrl+r")
        self.shell.wait_for_script("document.readyState === 'complete' && !window.__kept",
                                   url=page, message="the page to reload")

        # Back, through the page's history.
        self.shell.evaluate(f"location.href = {json.dumps(testbed.app_origin(APP) + '/second')}; "
                            "true", url=page)
        self.shell.wait_for_script("location.pathname === '/second'", url=page)
        press_in(window.id, "alt+Left")
        self.shell.wait_for_script("location.pathname === '/first'", url=page)
        press_in(window.id, "alt+Right")
        self.shell.wait_for_script("location.pathname === '/second'", url=page)

        # Full screen, and back again.
        watch = RootWatch()
        try:
            press_in(window.id, "F11")
            wait_for(lambda: watch.fullscreen_requests(window.id) == [1],
                     message="a full-screen request")
            press_in(window.id, "F11")
            wait_for(lambda: watch.fullscreen_requests(window.id) == [0],
                     message="the request to leave full screen")
        finally:
            watch.close()

        # The launcher comes forward on the tab the item names.
        self.shell.evaluate("window.__tabs = []; window.addEventListener('corvella:launcher-tab',"
                            " e => window.__tabs.push(e.detail)); true", url=LAUNCHER_URL)
        press_in(window.id, "ctrl+shift+h")
        self.shell.wait_for_script("window.__tabs.length === 1", url=LAUNCHER_URL)
        press_in(window.id, "ctrl+k")
        self.shell.wait_for_script("window.__tabs.length === 2", url=LAUNCHER_URL)
        self.assertEqual(self.shell.evaluate("window.__tabs", url=LAUNCHER_URL),
                         ["home", "search"])

        # Close window.
        press_in(window.id, "ctrl+w")
        self.wait_window_gone("Notes")
        self.assertEqual(self.call("list_apps"), [])

    def test_back_hook_keeps_a_tool_window_open(self):
        self.assertIsNone(self.call("open_tool", {"slug": TOOL}))
        self.shell.wait_for_load(url=TOOL_PAGE)
        window = self.shell.wait_for_window("Converter", mapped=True)
        # Tools close on "back" unless their page handles it.
        self.shell.evaluate("window.__backs = 0; window.__corvellaMenuBack = () => "
                            "{ window.__backs += 1; return true; }; true", url=TOOL_PAGE)
        press_in(window.id, "alt+Left")
        self.shell.wait_for_script("window.__backs === 1", url=TOOL_PAGE)
        time.sleep(0.5)
        self.assertIsNotNone(self.shell.window("Converter"))
        self.shell.evaluate("window.__corvellaMenuBack = () => false; true", url=TOOL_PAGE)
        press_in(window.id, "alt+Left")
        self.wait_window_gone("Converter")


# The app's own menu: rows, then tabs (Control+1, Control+2), then Permissions and Open in
# browser; menu items without a key of their own are reached through the menu bar (F10).
PRESENTATION = {
    "menu": [{"id": "inbox", "label": "Inbox", "kind": "link", "href": "/inbox?box=main"},
             {"id": "refresh-feed", "label": "Refresh feed", "kind": "event"},
             {"id": "sort", "label": "Sort", "kind": "section"}],
    "tabs": [{"id": "today", "label": "Today", "icon": "sun", "kind": "event"},
             {"id": "week", "label": "Week", "icon": "calendar", "kind": "link",
              "href": "/week"}],
}
# Down presses from the opened app menu to each of its items (separators are skipped).
APP_MENU_ITEMS = {"inbox": 1, "refresh-feed": 2, "sort": 3, "today": 4, "week": 5,
                  "permissions": 6, "open in browser": 7}


def choose_from_app_menu(window_id, item):
    """Opens the window's menu bar, walks to its third menu and activates the item."""
    press_in(window_id, "F10")
    xdotool("key", "--delay", "80", "Right", "Right", *["Down"] * APP_MENU_ITEMS[item], "Return")


class AppMenuTest(NetShellTest):
    keep_catalog = False

    def setUp(self):
        super().setUp()
        self.keep_catalog_with(APP, presentation=PRESENTATION)
        self.open_app(APP, "/deep/page")
        self.window = self.shell.wait_for_window("Notes", mapped=True)
        self.shell.evaluate("window.__heard = []; for (const name of ['corvella:menu', "
                            "'corvella:tab']) window.addEventListener(name, e => "
                            "window.__heard.push([name, e.detail.id])); window.__corvellaMenu = "
                            "id => window.__heard.push(['section', id]); true", url=app_page(APP))

    def heard(self, count):
        return self.shell.wait_for_script(f"window.__heard.length >= {count} && window.__heard",
                                          url=app_page(APP))

    def test_rows_and_tabs_reach_the_page(self):
        choose_from_app_menu(self.window.id, "refresh-feed")
        choose_from_app_menu(self.window.id, "sort")
        press_in(self.window.id, "ctrl+1")
        self.assertEqual(self.heard(3), [["corvella:menu", "refresh-feed"], ["section", "sort"],
                                         ["corvella:tab", "today"]])
        # Link rows and tabs navigate the window inside the app.
        choose_from_app_menu(self.window.id, "inbox")
        self.shell.wait_for_script("location.pathname === '/inbox' && "
                                   "new URLSearchParams(location.search).get('box') === 'main'",
                                   url=app_page(APP))
        press_in(self.window.id, "ctrl+2")
        self.shell.wait_for_script("location.pathname === '/week'", url=app_page(APP))

    def test_permissions_open_in_browser_and_quit(self):
        self.shell.evaluate("window.__tabs = []; window.addEventListener('corvella:launcher-tab',"
                            " e => window.__tabs.push(e.detail)); true", url=LAUNCHER_URL)
        choose_from_app_menu(self.window.id, "permissions")
        self.shell.wait_for_script("window.__tabs.join() === 'settings'", url=LAUNCHER_URL)

        # The app's start page, not the deep page on screen.
        choose_from_app_menu(self.window.id, "open in browser")
        wait_for(lambda: opened_outside() == [f"https://{app_host(APP)}/"],
                 message="the opener's log")

        press_in(self.window.id, "ctrl+q")
        self.assertEqual(self.shell.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
