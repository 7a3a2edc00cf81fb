"""Frames inside an app page, and what leaves an app window.

An app page embeds pages of another site, of the maker's site and of another app, a data: page,
the site's authorize endpoint and addresses of schemes a frame may not load. The frames load in
their frames and get nothing of the app: no page globals, no answer from the bridge; nothing is
handed to the system browser and no sign-in starts. Where the window itself goes is the person's
to say: a page's own script does not send the window to the system browser, a link the person
clicks (a real pointer click through XTest) does, and a flood of location assignments after one
click sends out one page.

What the frames see is posted to the page by the stand-in's probe pages (`/frame-probe`) and read
through the inspector; what left the window is read from the recording opener and the stand-in
browser's log."""

import json
import os
import re
import signal
import time
import unittest

import testbed
from net_shell import OUTSIDE_SPACING_S, NetShellTest, app_host, app_page, require_testbed
from shell_harness import (IDENTIFIER, clear_opened_outside, click_in_window, opened_outside,
                           press_in, wait_for)

APP = "notes"
TERMS = f"{testbed.SITE_ORIGIN}/terms"
PRIVACY = f"{testbed.SITE_ORIGIN}/privacy"
FOREIGN_HOST = testbed.FOREIGN_HOST
# Long enough for a refused step to have shown, had it not been refused.
QUIET_S = 2.0


def setUpModule():
    require_testbed()


class AppWindowTest(NetShellTest):
    def setUp(self):
        super().setUp()
        self.browser = testbed.FakeBrowserLog()
        self.browser.clear()
        clear_opened_outside()

    def page(self):
        return self.evaluate(APP, "location.href")

    def app_window(self):
        name = testbed.APPS[APP]["name"]
        return self.shell.wait_for_window(name, mapped=True)

    def assert_nothing_left(self):
        self.assertEqual(opened_outside(), [])
        self.assertEqual(self.browser.urls(), [])


class FramesTest(AppWindowTest):
    def test_frames_load_in_their_frames_and_get_nothing_of_the_app(self):
        since = self.mock.last_seq()
        self.open_app(APP, "/frames")
        home = self.page()
        other_app = self.evaluate(APP, "new URL(document.getElementById('other-app').src).host")
        # The frames whose probes report, by where they are.
        probed = {"other site": f"https://{FOREIGN_HOST}/frame-probe",
                  "site": f"{testbed.SITE_ORIGIN}/frame-probe",
                  "other app": f"https://{other_app}/frame-probe",
                  "data": "data:"}

        def reports():
            probes = self.evaluate(APP, "window.__probes")
            return probes if len(probes) >= len(probed) else None
        probes = wait_for(reports, timeout=30, message="every probe frame's report")
        by_place = {place: [p for p in probes if p["where"].startswith(prefix)]
                    for place, prefix in probed.items()}
        for place, found in by_place.items():
            with self.subTest(frame=place):
                self.assertEqual(len(found), 1, probes)
                # No page global of the app, and the bridge endpoint refuses the frame's own
                # request as from a foreign page (no CORS answer, so the fetch fails).
                self.assertEqual(found[0]["shell"], "undefined")
                self.assertEqual(found[0]["bridge"], "undefined")
                self.assertEqual(found[0]["bridgeAnswer"], "refused")

        # The https frames were loaded from their own hosts, the site's authorize endpoint too,
        # in its frame: the site saw the frame's own request.
        for host, path in [(FOREIGN_HOST, "/frame-probe"), (testbed.SITE_DOMAIN, "/terms"),
                           (testbed.SITE_DOMAIN, "/frame-probe"), (other_app, "/frame-probe"),
                           (testbed.SITE_DOMAIN, "/api/auth/oauth2/authorize")]:
            with self.subTest(request=host + path):
                self.mock.wait_for_request(host=host, path=path, method="GET", since=since)
        self.shell.wait_for_script("['other-site', 'site-terms', 'other-app', 'data', 'blank']"
                                   ".every(id => window.__loaded[id])", url=app_page(APP),
                                   message="the loaded frames' load events")

        # The window stayed where it was, with the app's globals in its own page, and nothing
        # went to the system browser or to the launcher's sign-in.
        time.sleep(QUIET_S)
        self.assertEqual(self.page(), home)
        self.assertEqual(self.evaluate(APP, "[typeof window.__CORVELLA_SHELL__, "
                                            "typeof globalThis.__CORVELLA_BRIDGE__]"),
                         ["object", "object"])
        self.assert_nothing_left()
        for sign_in_line in ("authorize request", "not signed in", "signed in"):
            self.assertNotIn(sign_in_line, self.shell.stderr())
        self.assertEqual(self.shell.windows(f"Couldn\u2019t sign in to "
                                            f"{testbed.APPS[APP]['name']}"), [])

    def test_the_top_page_still_answers_through_the_bridge(self):
        self.open_app(APP, "/frames")
        answer = self.bridge_answer(APP, {"v": 1, "id": "top", "cap": "notify.ask",
                                          "method": "state"})
        self.assertTrue(answer["ok"], answer)


class ToolFramesTest(AppWindowTest):
    TOOL = "converter"

    def test_a_tool_page_keeps_its_frames_inside_too(self):
        # The tool page of the site, with frames of an app and of another site in it.
        frames = "".join(f'<iframe src="{src}"></iframe>'
                         for src in (f"{testbed.app_origin(APP)}/frame-probe",
                                     f"https://{FOREIGN_HOST}/frame-probe"))
        self.mock.add_knob(host=testbed.SITE_DOMAIN, path=f"/{self.TOOL}", content_type="text/html",
                           body=f"<html><body><h1>{self.TOOL}</h1>{frames}<script>"
                                "window.__probes = []; addEventListener('message', e => "
                                "window.__probes.push(e.data.probe));</script></body></html>")
        tool_page = testbed.tool_url(self.TOOL)
        self.assertIsNone(self.call("open_tool", {"slug": self.TOOL}))
        self.shell.wait_for_load(url=tool_page)
        probes = self.shell.wait_for_script("window.__probes.length >= 2 && window.__probes",
                                            url=tool_page, message="both frames' reports")
        self.assertEqual(sorted(p["where"].split("/")[2] for p in probes),
                         sorted([app_host(APP), FOREIGN_HOST]))
        time.sleep(QUIET_S)
        self.assert_nothing_left()
        self.assertTrue(self.shell.evaluate("location.href", url=tool_page).startswith(tool_page))


class UnusableCacheFolderTest(AppWindowTest):
    """With no cache folder to keep the main-frame fence's rules, app windows work as usual: the
    rules are kept in a private folder instead, in the runtime folder, which the shell removes
    when the person quits and a later start removes when the shell was ended otherwise."""

    def start_shell(self):
        folders = os.path.dirname(self.shell_env["XDG_DATA_HOME"])
        # A file where the cache folder should be: nothing can be made inside it.
        blocker = os.path.join(folders, "cache-file")
        with open(blocker, "w", encoding="ascii"):
            pass
        self.runtime = os.path.join(folders, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.shell_env.update(XDG_CACHE_HOME=blocker, XDG_RUNTIME_DIR=self.runtime)
        super().start_shell()

    def rules_folders(self):
        return sorted(name for name in os.listdir(self.runtime)
                      if name.startswith(f"{IDENTIFIER}-frame-rules-"))

    def test_only_the_running_shells_rules_folder_is_left(self):
        """Three shells are ended by a signal, a kill and a signal again, none able to remove its
        folder; while each next one runs, its own folder is the only one. The last one's goes
        when the person quits."""
        for ending in (signal.SIGTERM, signal.SIGKILL, signal.SIGTERM, None):
            self.open_app(APP)
            own = f"{IDENTIFIER}-frame-rules-{self.shell.pid}-"
            wait_for(lambda: [n[:len(own)] for n in self.rules_folders()] == [own],
                     message=f"{own}* alone (before {ending}) in {self.rules_folders()}")
            if ending is None:
                break
            self.shell.process.send_signal(ending)
            self.shell.wait_exit()
            self.shell.stop()
            self.assertEqual(len(self.rules_folders()), 1)
            self.start_shell()
        press_in(self.app_window().id, "ctrl+q")
        self.assertEqual(self.shell.wait_exit(), 0)
        self.assertEqual(self.rules_folders(), [])

    def test_frames_of_other_sites_load_and_a_clicked_site_link_goes_out(self):
        self.open_app(APP, "/frames")
        self.shell.wait_for_script(
            f"window.__loaded['other-site'] && window.__probes.some(p => "
            f"p.where.startsWith('https://{FOREIGN_HOST}/'))", url=app_page(APP),
            message="the other site's frame")
        other = "weather"
        self.open_app(other, f"/click-out?to={TERMS}")
        window = self.shell.wait_for_window(testbed.APPS[other]["name"], mapped=True)
        click_in_window(window, window.width // 2, window.height // 2)
        self.browser.wait_for(predicate=lambda e: e["url"] == TERMS)
        self.assertEqual(opened_outside(), [TERMS])
        self.assertNotIn("could not fence", self.shell.stderr())


class OutsideOpensTest(AppWindowTest):
    def click_page(self):
        """Clicks the middle of the app's page with the pointer."""
        window = self.app_window()
        click_in_window(window, window.width // 2, window.height // 2)

    def test_a_script_alone_stays_while_the_persons_click_goes_out(self):
        self.open_app(APP, f"/click-out?to={TERMS}")
        home = self.page()
        # The page's own script: refused quietly, the window stays.
        self.evaluate(APP, f"location.href = {json.dumps(TERMS)}; true")
        time.sleep(QUIET_S)
        self.assert_nothing_left()
        self.assertEqual(self.page(), home)
        # The person clicks the link that covers the page.
        self.click_page()
        self.browser.wait_for(predicate=lambda e: e["url"] == TERMS)
        self.assertEqual(self.evaluate(APP, "window.__clicks"), 1)
        self.assertEqual(opened_outside(), [TERMS])
        self.assertEqual(self.page(), home)

    def test_a_script_soon_after_the_persons_click_goes_out_once(self):
        # A page with nothing to click but the page itself.
        self.open_app(APP, "/flood?times=0")
        # Click, then a moment later (a fetch, say) the page goes: that is the person's step.
        self.click_page()
        self.evaluate(APP, f"location.href = {json.dumps(PRIVACY)}; true")
        self.browser.wait_for(predicate=lambda e: e["url"] == PRIVACY)
        # The click was used up: the page's next try, even later, sends nothing.
        time.sleep(OUTSIDE_SPACING_S)
        self.evaluate(APP, f"location.href = {json.dumps(TERMS)}; true")
        time.sleep(QUIET_S)
        self.assertEqual(self.browser.urls(), [PRIVACY])
        # A click five seconds ago is too long ago.
        self.click_page()
        time.sleep(5.5)
        self.evaluate(APP, f"location.href = {json.dumps(TERMS)}; true")
        time.sleep(QUIET_S)
        self.assertEqual(self.browser.urls(), [PRIVACY])

    def test_a_flood_after_one_click_sends_out_one_page(self):
        times = 300
        self.open_app(APP, f"/flood?to={TERMS}&times={times}")
        since = self.mock.last_seq()
        self.click_page()

        def flooded():
            return self.evaluate(APP, "window.__sent") >= times
        wait_for(flooded, timeout=30, message="the page's location assignments")
        time.sleep(QUIET_S)
        # One page goes out. Which one depends on timing: on a busy machine the engine may ask
        # about only the last of several assignments its page made before the first was answered.
        sent = opened_outside()
        self.assertEqual(len(sent), 1, sent)
        self.assertRegex(sent[0], "^" + re.escape(TERMS) + r"#\d+$")
        self.assertEqual(self.browser.urls(), sent)
        # Every assignment was stopped before the site saw it.
        self.assertEqual(self.mock.requests(host=testbed.SITE_DOMAIN, path="/terms", since=since),
                         [])

    def test_a_flood_without_the_person_sends_out_nothing(self):
        times = 100
        self.open_app(APP, f"/flood?to={TERMS}&times={times}&on=load&delay=0")
        wait_for(lambda: self.evaluate(APP, "window.__sent") >= times, timeout=30,
                 message="the page's location assignments")
        time.sleep(QUIET_S)
        self.assert_nothing_left()
        self.assertTrue(self.page().startswith(f"https://{app_host(APP)}/flood"))


if __name__ == "__main__":
    unittest.main()
