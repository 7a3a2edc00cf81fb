"""Window menus driven by real key presses (xdotool) on app and tool windows of the test bed:
reload, back, full screen, showing the launcher on a tab, closing, and the page's back hook."""

import json
import subprocess
import time
import unittest

from Xlib import X, display as xdisplay

import testbed
from net_shell import SharedNetShellTest, app_page, require_testbed
from shell_harness import LAUNCHER_URL, wait_for

APP = "notes"
TOOL = "converter"
TOOL_PAGE = testbed.tool_url(TOOL)


def setUpModule():
    require_testbed()


def press(window_id, keys):
    """Gives the window the keyboard focus, then presses the keys as a person would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True, timeout=10)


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
        press(window.id, "ctrl+r")
        self.shell.wait_for_script("document.readyState === 'complete' && !window.__kept",
                                   url=page, message="the page to reload")

        # Back, through the page's history.
        self.shell.evaluate(f"location.href = {json.dumps(testbed.app_origin(APP) + '/second')}; "
                            "true", url=page)
        self.shell.wait_for_script("location.pathname === '/second'", url=page)
        press(window.id, "alt+Left")
        self.shell.wait_for_script("location.pathname === '/first'", url=page)

        # Full screen, and back again.
        watch = RootWatch()
        try:
            press(window.id, "F11")
            wait_for(lambda: watch.fullscreen_requests(window.id) == [1],
                     message="a full-screen request")
            press(window.id, "F11")
            wait_for(lambda: watch.fullscreen_requests(window.id) == [0],
                     message="the request to leave full screen")
        finally:
            watch.close()

        # The launcher comes forward on the tab the item names.
        self.shell.evaluate("window.__tabs = []; window.addEventListener('corvella:launcher-tab',"
                            " e => window.__tabs.push(e.detail)); true", url=LAUNCHER_URL)
        press(window.id, "ctrl+shift+h")
        self.shell.wait_for_script("window.__tabs.length === 1", url=LAUNCHER_URL)
        press(window.id, "ctrl+k")
        self.shell.wait_for_script("window.__tabs.length === 2", url=LAUNCHER_URL)
        self.assertEqual(self.shell.evaluate("window.__tabs", url=LAUNCHER_URL),
                         ["home", "search"])

        # Close window.
        press(window.id, "ctrl+w")
        self.wait_window_gone("Notes")
        self.assertEqual(self.call("list_apps"), [])

    def test_back_hook_keeps_a_tool_window_open(self):
        self.assertIsNone(self.call("open_tool", {"slug": TOOL}))
        self.shell.wait_for_load(url=TOOL_PAGE)
        window = self.shell.wait_for_window("Converter", mapped=True)
        # Tools close on "back" unless their page handles it.
        self.shell.evaluate("window.__backs = 0; window.__corvellaMenuBack = () => "
                            "{ window.__backs += 1; return true; }; true", url=TOOL_PAGE)
        press(window.id, "alt+Left")
        self.shell.wait_for_script("window.__backs === 1", url=TOOL_PAGE)
        time.sleep(0.5)
        self.assertIsNotNone(self.shell.window("Converter"))
        self.shell.evaluate("window.__corvellaMenuBack = () => false; true", url=TOOL_PAGE)
        press(window.id, "alt+Left")
        self.wait_window_gone("Converter")


if __name__ == "__main__":
    unittest.main()
