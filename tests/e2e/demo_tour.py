"""The demo's headless tour: starts the shell, signs in through the stand-in browser, walks the
launcher's screens (also in Arabic and Japanese), opens an app and keeps a picture of each step
in a folder, then leaves the shell running until the time is up (so that the demo's reminder can
fire).

    demo_tour.py FOLDER SECONDS       (inside scripts/demo.sh's session)
"""

import os
import signal
import sys
import tempfile
import time

import testbed
from launcher_ui import LauncherPage
from shell_harness import LAUNCHER_URL, Shell, screenshot, wait_for

SCREENS = ("home", "apps", "games", "tools", "settings")
# The launcher as a desktop in these languages shows it: right to left, and in another script.
LANGUAGES = ("ar", "ja")


def tour(page, folder):
    page.sign_in(before_click=lambda: page.picture("1-sign-in", folder))
    for number, tab in enumerate(SCREENS, start=2):
        page.select_tab(tab)
        wait_for(lambda: tab == "settings" or page.tiles(), 20, message=f"the {tab} screen")
        time.sleep(2)  # the account's pins and the icons come a moment after the lists
        page.picture(f"{number}-{tab}", folder)
    page.press("k", ctrlKey=True)
    page.wait("document.activeElement?.matches('input.search__field')", "the search field")
    page.type_into("input.search__field", "water")
    wait_for(lambda: page.tiles(), 10, message="search results")
    page.picture("7-search", folder)
    slug = page.tiles()[0]
    page.click(f"li[data-slug={slug}] .tile__open")
    page.shell.wait_for_window(testbed.APPS[slug]["name"], mapped=True, timeout=30)
    time.sleep(3)
    screenshot().save(os.path.join(folder, f"8-{slug}.png"))


def language_tour(language, folder):
    """The launcher signed in on a desktop speaking `language`, with fresh folders of its own, its
    Apps and You screens kept as pictures; the shell is gone again before the main tour starts
    (one instance at a time)."""
    with tempfile.TemporaryDirectory() as scratch:
        env = {"LANGUAGE": language, "XDG_DATA_HOME": f"{scratch}/data",
               "XDG_CONFIG_HOME": f"{scratch}/config", "XDG_CACHE_HOME": f"{scratch}/cache"}
        with Shell(env=env) as shell:
            page = LauncherPage(shell, testbed.Mock())
            shell.wait_for_load(url=LAUNCHER_URL, timeout=60)
            page.sign_in()
            for tab in ("apps", "settings"):
                page.select_tab(tab)
                wait_for(lambda: tab == "settings" or page.tiles(), 20, message=f"the {tab} screen")
                page.wait("[...document.images].every((image) => image.complete)", "the icons")
                page.picture(f"9-{language}-{tab}", folder)


def main():
    folder, seconds = sys.argv[1], float(sys.argv[2])
    # Stopped early (Ctrl+C in the demo): the shell goes down with the tour.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    end = time.monotonic() + seconds
    for language in LANGUAGES:
        try:
            language_tour(language, folder)
        except Exception as error:  # noqa: BLE001 - the demo goes on and says what stopped
            print(f"demo: the {language} tour stopped: {error}", flush=True)
    with Shell() as shell:
        page = LauncherPage(shell, testbed.Mock())
        shell.wait_for_load(url=LAUNCHER_URL, timeout=60)
        try:
            tour(page, folder)
            print(f"demo: the tour's pictures are in {folder}", flush=True)
        except Exception as error:  # noqa: BLE001 - the demo goes on and says what stopped
            print(f"demo: the tour stopped: {error}", flush=True)
        while time.monotonic() < end and shell.returncode is None:
            time.sleep(1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
