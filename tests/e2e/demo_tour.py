"""The demo's headless tour: starts the shell, signs in through the stand-in browser, walks the
launcher's screens (light and dark, 1280 and 360 pixels wide, a slow start and the service out of
reach), opens an app, then shows the launcher in Arabic and Japanese, and keeps a picture of each
step in a folder, numbered in that order; then it leaves the shell running until the time is up
(the demo's one-off reminder shows if that is after it is due). It prints one line per step and
when the demo ends.

    demo_tour.py FOLDER SECONDS       (inside scripts/demo.sh's session)
"""

import contextlib
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

import testbed
from demo_account import minute, soon_reminder_due
from launcher_ui import LauncherPage
from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, Shell, place_x_window, wait_for

# The account's pins and the icons come a moment after the lists.
SETTLE_S = 2
WIDE, NARROW, HEIGHT = 1280, 360, 860
# What the service answers while it is out of reach.
OUT_OF_REACH = [("/v1/catalog", "GET"), ("/v1/me/pins", "GET"), ("/v1/me/apps", "GET"),
                ("/v1/me/recommendations", "GET")]
# The launcher as a desktop in these languages shows it: right to left, and in another script.
LANGUAGES = (("ar", "Arabic"), ("ja", "Japanese"))
LANGUAGE_TABS = (("apps", "Apps"), ("settings", "You"))
PINNED_TILE = ".tile__action[aria-pressed=true]"
# A reminder shows a moment after its minute begins; a run that ends this much later sees it.
REMINDER_SHOWN_S = 10

# A stop (SIGTERM, or SIGINT for Ctrl+C) ends the tour by unwinding it, so that each shell is
# stopped where it was started, never in the middle of a talk with it (the talk's locks are let go
# first). A shell runs in a session of its own, which the stop does not reach. A stop that comes
# while a shell starts or stops is held back until that is done: a shell half started would be
# left running, and one half stopped would stay behind with its web processes. (Blocking the
# signal instead would hand the block down to the shell, which would then not hear its own stop.)
STOP = {"asked": False, "held_back": False}
# A command the tour runs, and waits for, as each shell starts and stops, with "starting" or
# "stopping" as its argument, inside the part where a stop is held back: the test bed's way to stop
# the tour at those moments (tests/scripts/test_demo_programs.py). The demo sets none. A start runs
# it once the shell's process runs and before the start hands that process over, the moment a stop
# must not cut short; a stop runs it before the shell is stopped.
TURN_HOOK = os.environ.get("CORVELLA_DEMO_TOUR_HOOK")


def run_turn_hook(turn):
    if TURN_HOOK:
        subprocess.run([TURN_HOOK, turn], stdin=subprocess.DEVNULL, check=False)


class TourShell(Shell):
    """A shell whose start runs the turn hook after its process has started and before it keeps
    it: the moment a start cut short would leave a process that stop() does not know of."""

    @property
    def process(self):
        return self._process

    @process.setter
    def process(self, process):
        if process is not None:
            run_turn_hook("starting")
        self._process = process


@contextlib.contextmanager
def stop_held_back():
    """A stop that comes while a shell starts or stops waits until that is done, then unwinds."""
    STOP["held_back"] = True
    try:
        yield
    finally:
        STOP["held_back"] = False
        # Also when the turn failed: the tour was asked to stop, not to go on with its next shell.
        if STOP["asked"]:
            sys.exit(0)


@contextlib.contextmanager
def tour_shell(**options):
    """A shell that ends with the tour, however the tour ends."""
    shell = TourShell(**options)
    try:
        with stop_held_back():
            shell.start()
        yield shell
    finally:
        with stop_held_back():
            run_turn_hook("stopping")
            shell.stop()


def stop_the_tour(*_):
    """Stopped early (Ctrl+C in the demo, or the demo's end): the shells go down with the tour."""
    # A second stop while the tour unwinds changes nothing.
    if STOP["asked"]:
        return
    STOP["asked"] = True
    if not STOP["held_back"]:
        sys.exit(0)


def say(text):
    print(f"demo: {text}", flush=True)


def clock(seconds_from_now):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_from_now))


def when_it_ends(seconds):
    """When the demo ends, and whether that is after the account's one-off reminder is due."""
    ends = f"the demo ends when it is done and not before {clock(seconds)} ({seconds:.0f} s)"
    due = soon_reminder_due(testbed.Mock().account())
    if due is None:
        return ends
    if time.time() + seconds >= due + REMINDER_SHOWN_S:
        return f"{ends}, after the reminder due at {minute(due)}"
    enough = math.ceil((due + REMINDER_SHOWN_S - time.time()) / 10) * 10
    return (f"{ends}, which may be before the reminder due at {minute(due)} shows"
            f" (--for {enough} waits for it)")


def set_launcher_width(page, window, pixels):
    # At the screen's corner, so that the whole window is on the screen for its picture.
    place_x_window(window.id, 0, 0, pixels, HEIGHT)
    page.wait(f"window.innerWidth === {pixels}", f"a launcher {pixels} px wide")


class Progress:
    """Numbers the pictures in the order they are taken and prints one line per step."""

    def __init__(self, total):
        self.total = total
        self.done = 0
        self.started = time.monotonic()

    def next_name(self, name):
        # Two digits, so that a folder listing shows them in the tour's order.
        return f"{self.done + 1:02d}-{name}"

    def step_done(self, what, saved):
        self.done += 1
        say(f"tour step {self.done}/{self.total}: {what} ({saved}, "
            f"{time.monotonic() - self.started:.0f} s)")


class Tour:
    def __init__(self, page, folder, progress):
        self.page = page
        self.folder = folder
        self.progress = progress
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
        set_launcher_width(self.page, self.window, pixels)

    def reload(self, until, message):
        self.page.evaluate("location.reload()")
        self.page.shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
        self.page.wait(until, message, timeout=40)

    # ---- the steps: (picture name, what it shows, how to get there)

    STEP_COUNT = 14

    def steps(self):
        page = self.page
        steps = [
            ("sign-in", "the sign-in screen", self.first_screen),
            ("home", "Home: pinned apps, collections, recommendations",
             lambda: (page.sign_in(), self.show_tab("home"))),
            ("apps", "Apps", lambda: self.show_tab("apps")),
            ("games", "Games", lambda: self.show_tab("games")),
            ("tools", "Tools", lambda: self.show_tab("tools")),
            ("my-apps", "My apps: the person's own apps", lambda: self.show_tab("build")),
            ("you", "You: the settings", lambda: self.show_tab("settings")),
            ("search", "Search, typed from the keyboard", self.search),
            ("home-dark", "Home in the dark scheme",
             lambda: (self.appearance("dark"), self.show_tab("home"))),
            ("apps-dark-360", "Apps, dark, 360 pixels wide",
             lambda: (self.width(NARROW), self.show_tab("apps"))),
            ("you-360", "You, light, 360 pixels wide: the last tab in reach",
             lambda: (self.appearance("light"), self.show_tab("settings"))),
            ("slow-start", "Home while the service is slow: placeholders, pinning waits",
             self.slow_start),
            ("out-of-reach", "Home with the service out of reach: the kept copies under one "
             "notice with one retry", self.out_of_reach),
            ("app", "an app in its own window", self.open_app),
        ]
        assert len(steps) == self.STEP_COUNT
        return steps

    def first_screen(self):
        # The page shows its loading screen until the sign-in screen is drawn.
        self.page.wait("document.querySelector('[data-testid=sign-in-button]:not([disabled])')",
                       "the sign-in screen", timeout=30)
        time.sleep(SETTLE_S)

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
        if name.endswith("-app"):
            name = f"{name}-{self.app_slug}"
            self.page.picture(name, self.folder, title=self.app_window.title, timeout=30)
        else:
            self.page.picture(name, self.folder)
        self.saved = f"{name}.png"

    def run(self):
        self.window = self.page.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        self.width(WIDE)
        for name, what, step in self.steps():
            self.after_picture = None
            step()
            self.picture(self.progress.next_name(name))
            if self.after_picture:
                self.after_picture()
            self.progress.step_done(what, self.saved)


def language_tour(language, language_name, folder, progress):
    """The launcher signed in on a desktop speaking `language`, with fresh folders of its own, its
    Apps and You screens kept as pictures; the shell is gone again before the next one starts
    (one instance at a time)."""
    with tempfile.TemporaryDirectory() as scratch:
        env = {"LANGUAGE": language, "XDG_DATA_HOME": f"{scratch}/data",
               "XDG_CONFIG_HOME": f"{scratch}/config", "XDG_CACHE_HOME": f"{scratch}/cache"}
        with tour_shell(env=env) as shell:
            page = LauncherPage(shell, testbed.Mock(), pointer=True)
            shell.wait_for_load(url=LAUNCHER_URL, timeout=60)
            # As wide as the tour's other pictures, to compare them side by side.
            set_launcher_width(page, shell.wait_for_window(LAUNCHER_TITLE, mapped=True), WIDE)
            page.sign_in()
            # Fresh folders keep no copy of the account's pins: they come after the lists.
            page.wait(f"document.querySelector({PINNED_TILE!r})", "the pinned apps")
            for tab, tab_name in LANGUAGE_TABS:
                page.select_tab(tab)
                wait_for(lambda: tab == "settings" or page.tiles(), 20, message=f"the {tab} screen")
                page.wait_for_icons_in_view()
                name = progress.next_name(f"{language}-{tab_name.lower()}")
                page.picture(name, folder)
                progress.step_done(f"{tab_name} in {language_name}", f"{name}.png")


def main():
    folder, seconds = sys.argv[1], float(sys.argv[2])
    for stop_signal in (signal.SIGTERM, signal.SIGINT):
        signal.signal(stop_signal, stop_the_tour)
    end = time.monotonic() + seconds
    say(f"the tour walks the screens and keeps a picture of each in {folder};"
        f" {when_it_ends(seconds)}")
    # The pictures in the order a person meets the screens: signing in first, the other languages
    # (each a shell of its own, one at a time) last.
    progress = Progress(Tour.STEP_COUNT + len(LANGUAGES) * len(LANGUAGE_TABS))
    stopped = []
    with tour_shell() as shell:
        # Clicked with the pointer, as a person clicks: the pictures show what they would see.
        page = LauncherPage(shell, testbed.Mock(), pointer=True)
        shell.wait_for_load(url=LAUNCHER_URL, timeout=60)
        try:
            Tour(page, folder, progress).run()
        except Exception as error:  # noqa: BLE001 - the demo goes on and says what stopped
            say(f"the tour stopped: {error}")
            stopped.append("the tour")
    for language, language_name in LANGUAGES:
        try:
            language_tour(language, language_name, folder, progress)
        except Exception as error:  # noqa: BLE001 - the demo goes on and says what stopped
            say(f"the {language_name} tour stopped: {error}")
            stopped.append(f"the {language_name} tour")
    if stopped:
        # The pictures it could take are kept; the demo ends with an error.
        say(f"{' and '.join(stopped)} stopped before the end (see above)")
        return 1
    if time.monotonic() >= end:
        say("the tour is done")
        return 0
    # The demo's own shell again, signed in, until the time is up.
    say(f"the tour is done; the shell keeps running until {clock(end - time.monotonic())}")
    with tour_shell() as shell:
        while time.monotonic() < end and shell.returncode is None:
            time.sleep(1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
