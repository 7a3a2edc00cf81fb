"""The demo's headless tour: starts the shell, signs in through the stand-in browser, walks the
launcher's screens (light and dark, 1280 and 360 pixels wide, a slow start and the service out of
reach), opens an app and keeps a picture of each step in a folder, then leaves the shell running
until the time is up (so that the demo's reminder can fire). It prints one line per step.

    demo_tour.py FOLDER SECONDS       (inside scripts/demo.sh's session)
"""

import os
import signal
import sys
import time

import testbed
from launcher_ui import LauncherPage
from shell_harness import (LAUNCHER_TITLE, LAUNCHER_URL, Shell, colour_count, resize_x_window,
                           wait_for, x_connection)

# The account's pins and the icons come a moment after the lists.
SETTLE_S = 2
WIDE, NARROW, HEIGHT = 1280, 360, 860
# What the service answers while it is out of reach.
OUT_OF_REACH = [("/v1/catalog", "GET"), ("/v1/me/pins", "GET"), ("/v1/me/apps", "GET"),
                ("/v1/me/recommendations", "GET")]


def say(text):
    print(f"demo: {text}", flush=True)


def clock(seconds_from_now):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_from_now))


class Tour:
    def __init__(self, page, folder):
        self.page = page
        self.folder = folder
        self.window = None

    # ---- what the steps do

    def show_tab(self, tab):
        self.page.select_tab(tab)
        if tab in ("home", "apps", "games", "tools"):
            wait_for(lambda: self.page.tiles(), 20, message=f"the {tab} screen")
        time.sleep(SETTLE_S)

    def appearance(self, scheme):
        self.page.select_tab("settings")
        self.page.click(f"input[name=appearance][value={scheme}]")
        self.page.wait(f"document.documentElement.dataset.scheme === '{scheme}'", f"the {scheme} scheme")

    def width(self, pixels):
        # At the screen's corner, so that the whole window is on the screen for its picture.
        connection = x_connection()
        connection.create_resource_object("window", self.window.id).configure(x=0, y=0)
        connection.sync()
        resize_x_window(self.window.id, pixels, HEIGHT)
        self.page.wait(f"window.innerWidth === {pixels}", f"a launcher {pixels} px wide")

    def reload(self, until, message):
        self.page.evaluate("location.reload()")
        self.page.shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
        self.page.wait(until, message, timeout=40)

    # ---- the steps: (picture name, what it shows, how to get there)

    def steps(self):
        page = self.page
        return [
            ("1-sign-in", "the sign-in screen", lambda: None),
            ("2-home", "Home: pinned apps, collections, recommendations",
             lambda: (page.sign_in(), self.show_tab("home"))),
            ("3-apps", "Apps", lambda: self.show_tab("apps")),
            ("4-games", "Games", lambda: self.show_tab("games")),
            ("5-tools", "Tools", lambda: self.show_tab("tools")),
            ("6-my-apps", "My apps: the person's own apps", lambda: self.show_tab("build")),
            ("7-you", "You: the settings", lambda: self.show_tab("settings")),
            ("8-search", "Search, typed from the keyboard", self.search),
            ("9-home-dark", "Home in the dark scheme",
             lambda: (self.appearance("dark"), self.show_tab("home"))),
            ("10-apps-dark-360", "Apps, dark, 360 pixels wide",
             lambda: (self.width(NARROW), self.show_tab("apps"))),
            ("11-you-360", "You, light, 360 pixels wide: the last tab in reach",
             lambda: (self.appearance("light"), self.show_tab("settings"))),
            ("12-slow-start", "Home while the service is slow: placeholders, pinning waits",
             self.slow_start),
            ("13-out-of-reach", "Home with the service out of reach: the kept copies, each failure "
             "with a retry", self.out_of_reach),
            ("14-app", "an app in its own window", self.open_app),
        ]

    def search(self):
        page = self.page
        page.press("k", ctrlKey=True)
        page.wait("document.activeElement?.matches('input.search__field')", "the search field")
        page.type_into("input.search__field", "water")
        wait_for(lambda: page.tiles(), 10, message="search results")
        page.press("ArrowDown")
        time.sleep(SETTLE_S)

    def slow_start(self):
        self.width(WIDE)
        self.page.mock.add_knob(host=testbed.API_HOST, path="/v1/me/pins", method="GET",
                                delay_ms=20000, times=1)
        self.reload("document.querySelector('[data-testid=pins-loading]')",
                    "the pinned apps on their way")
        time.sleep(1)

    def out_of_reach(self):
        mock = self.page.mock
        knobs = [mock.add_knob(host=testbed.API_HOST, path=path, method=method, status=503,
                               json={"error": "unavailable"}) for path, method in OUT_OF_REACH]
        self.reload("document.querySelector('[data-testid=pins-failed]')"
                    " && document.querySelector('[data-testid=catalog-offline]')",
                    "the failures on Home")
        time.sleep(SETTLE_S)
        self.after_picture = lambda: self.back_in_reach(knobs)

    def back_in_reach(self, knobs):
        for knob in knobs:
            self.page.mock.remove_knob(knob)
        self.page.click("[data-testid=pins-failed] button")
        self.page.wait("!document.querySelector('[data-testid=pins-failed]')", "the pins again")

    def open_app(self):
        page = self.page
        self.show_tab("apps")
        slug = page.tiles()[0]
        page.click(f"li[data-slug={slug}] .tile__open")
        name = testbed.APPS[slug]["name"]
        window = page.shell.wait_for_window(name, mapped=True, timeout=30)
        # The window comes up before its page has loaded and painted.
        page.shell.wait_for_script("document.readyState === 'complete'"
                                   " && !!document.querySelector('#app-name')",
                                   url=f"https://{slug}.{testbed.APPS_DOMAIN}/", timeout=30,
                                   message="the app's page")
        time.sleep(SETTLE_S)
        self.app_window = window
        self.app_slug = slug

    def picture(self, name):
        if name == "14-app":
            image = wait_for(lambda: (lambda shot: shot if colour_count(shot) > 8 else None)(
                self.page.shell.screenshot(self.page.shell.window(self.app_window.title))), 30,
                message="the app's window to paint")
            self.saved = f"{name}-{self.app_slug}.png"
            image.save(os.path.join(self.folder, self.saved))
            return
        self.page.picture(name, self.folder)
        self.saved = f"{name}.png"

    def run(self):
        steps = self.steps()
        started = time.monotonic()
        self.window = self.page.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        self.width(WIDE)
        for number, (name, what, step) in enumerate(steps, start=1):
            self.after_picture = None
            step()
            self.picture(name)
            if self.after_picture:
                self.after_picture()
            say(f"tour step {number}/{len(steps)}: {what} ({self.saved}, "
                f"{time.monotonic() - started:.0f} s)")


def main():
    folder, seconds = sys.argv[1], float(sys.argv[2])
    # Stopped early (Ctrl+C in the demo): the shell goes down with the tour.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    end = time.monotonic() + seconds
    say(f"the tour walks the screens and keeps a picture of each in {folder};"
        f" the demo ends at {clock(seconds)} (after {seconds:.0f} s, so the reminder can fire)")
    with Shell() as shell:
        page = LauncherPage(shell, testbed.Mock())
        shell.wait_for_load(url=LAUNCHER_URL, timeout=60)
        try:
            Tour(page, folder).run()
            say(f"the tour is done; the shell keeps running until {clock(end - time.monotonic())}")
        except Exception as error:  # noqa: BLE001 - the demo goes on and says what stopped
            say(f"the tour stopped: {error}")
        while time.monotonic() < end and shell.returncode is None:
            time.sleep(1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
