"""The brokered sign-in of app windows, in the real shell against the test bed.

An app page on its own https origin navigates to the site's authorize endpoint; the shell holds
the request, wakes the launcher, and the launcher page takes the request and hands back the
callback. The app window must land on the callback the shell builds, and the site must never see
the app window's authorize request.

Where a test plays the launcher's part itself, it first keeps the launcher's own broker from
taking requests (the page's "take" calls are answered null in the page) and then calls the
commands through the page's real command channel.
"""

import json
import time
import urllib.parse
import unittest

import testbed
from net_shell import (OUTSIDE_SPACING_S, NetShellTest, app_host, app_page, require_testbed,
                       send_close_request)
from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, click_button, wait_for

SLUG = "notes"
OTHER = "weather"
TIMEOUT_LINE = f"app-host: {SLUG} not signed in (no answer)"
DIALOG_TITLE = "Couldn\u2019t sign in to Notes"
OVERLAY = "document.getElementById('__corvella-signing-in')"

# Answers the launcher's own take_app_sign_in calls with null, and keeps the channel's real
# sender for the test as window.__testPost.
PAUSE_BROKER = """(() => {
  const handler = window.webkit.messageHandlers.corvellaInvoke;
  const real = handler.postMessage.bind(handler);
  window.__testPost = real;
  handler.postMessage = (message) =>
    message && message.cmd === 'plugin:app-host|take_app_sign_in' ? Promise.resolve('null')
                                                                  : real(message);
  return true;
})()"""


def setUpModule():
    require_testbed()


class AppSignInTest(NetShellTest):
    """The launcher's part played by the test; the launcher is signed out."""

    def setUp(self):
        super().setUp()
        self.shell.evaluate("window.__wakes = 0; window.addEventListener('corvella:app-sign-in', "
                            "() => { window.__wakes += 1; }); true", url=LAUNCHER_URL)
        self.assertTrue(self.shell.evaluate(PAUSE_BROKER, url=LAUNCHER_URL))

    def take(self):
        return self.shell.evaluate(
            "window.__testPost({cmd: 'plugin:app-host|take_app_sign_in', args: {}})"
            ".then(JSON.parse)", url=LAUNCHER_URL)

    # helpers

    def ask_sign_in(self, slug=SLUG, **query):
        """Opens the app and sends its page to the authorize URL; answers the URL."""
        self.open_app(slug)
        url = testbed.app_authorize_url(slug, **query)
        self.since = self.mock.last_seq()
        self.evaluate(slug, f"location.href = {url!r}; true")
        return url

    def wait_taken(self, timeout=5):
        return wait_for(self.take, timeout,
                        message="a request for the launcher")

    def wait_page(self, slug, predicate, message):
        def landed():
            try:
                href = self.evaluate(slug, "location.href", timeout=2)
            except Exception:  # the page is between documents
                return None
            return href if predicate(href) else None
        return wait_for(landed, 20, message=message)

    def authorize_hits(self):
        return self.mock.requests(host=testbed.SITE_DOMAIN, path="/api/auth/oauth2/authorize",
                                  since=self.since)

    def stderr_lines(self):
        return self.shell.stderr().splitlines()

    # the road of one sign-in

    def test_the_launcher_answers_and_the_app_lands_on_its_own_callback(self):
        url = self.ask_sign_in(state="first-state")
        window = self.shell.wait_for_window("Notes", mapped=True)
        wait_for(lambda: self.evaluate(SLUG, f"!!{OVERLAY}"), 5, message="the overlay")
        self.assertEqual(self.evaluate(SLUG, f"{OVERLAY}.textContent"),
                         "Signing in with Corvella\u2026")
        taken = self.wait_taken()
        self.assertEqual(taken, {"slug": SLUG, "url": url})
        self.assertGreaterEqual(self.shell.evaluate("window.__wakes", url=LAUNCHER_URL), 1)
        self.assertIsNone(self.take())
        callback = testbed.app_callback_url(SLUG) + "?code=the~code&state=first-state"
        self.assertIsNone(self.call("finish_app_sign_in", {"slug": SLUG, "callback": callback}))
        href = self.wait_page(SLUG, lambda h: "/auth/callback" in h, "the callback page")
        self.assertEqual(href, testbed.app_callback_url(SLUG) + "?code=the%7Ecode&state=first-state")
        # The callback arrives in the window that asked; no other window opens.
        self.assertEqual([w.id for w in self.shell.windows("Notes") if w.mapped], [window.id])
        wait_for(lambda: f"app-host: {SLUG} signed in" in self.stderr_lines(), 5,
                 message="the signed-in line")
        self.assertEqual(self.authorize_hits(), [])
        # A later time-out finds nothing to end.
        time.sleep(9)
        self.assertNotIn(TIMEOUT_LINE, self.stderr_lines())

    def test_bad_callbacks_are_refused_and_the_request_then_times_out(self):
        self.ask_sign_in(state="s1")
        self.wait_taken()
        base = testbed.app_callback_url(SLUG)
        for callback in (base + "?code=a&code=b&state=s1", base + "?code=a&state=s1#x",
                         testbed.app_callback_url(OTHER) + "?code=a&state=s1",
                         base + "/?code=a&state=s1", base + "?code=" + "c" * 513 + "&state=s1"):
            with self.subTest(callback=callback):
                self.assertEqual(self.refusal("finish_app_sign_in",
                                              {"slug": SLUG, "callback": callback}),
                                 "not a page the launcher opens outside itself")
        # Another state belongs to no request: nothing happens.
        self.assertIsNone(self.call("finish_app_sign_in",
                                    {"slug": SLUG, "callback": base + "?code=a&state=other"}))
        wait_for(lambda: TIMEOUT_LINE in self.stderr_lines(), 12, message="the time-out")
        dialog = self.shell.wait_for_window(DIALOG_TITLE, mapped=True)
        send_close_request(dialog.id)
        self.wait_window_gone(DIALOG_TITLE)

    def test_without_an_answer_the_request_times_out_with_one_dialog(self):
        self.ask_sign_in()
        started = time.monotonic()
        wait_for(lambda: TIMEOUT_LINE in self.stderr_lines(), 12, message="the time-out line")
        self.assertGreaterEqual(time.monotonic() - started, 7.5)
        dialog = self.shell.wait_for_window(DIALOG_TITLE, mapped=True)
        wait_for(lambda: not self.evaluate(SLUG, f"!!{OVERLAY}"), 5, message="the overlay gone")
        # A second problem while the dialog is up is only logged.
        self.evaluate(SLUG, f"location.href = "
                      f"{testbed.app_authorize_url(SLUG, state='again')!r}; true")
        wait_for(lambda: self.stderr_lines().count(TIMEOUT_LINE) == 2, 12,
                 message="the second time-out")
        self.assertEqual(len(self.shell.windows(DIALOG_TITLE)), 1)
        send_close_request(dialog.id)
        self.wait_window_gone(DIALOG_TITLE)
        self.assertEqual(self.authorize_hits(), [])

    def test_a_silent_request_gets_login_required_without_overlay_or_dialog(self):
        self.ask_sign_in(state="quiet", prompt="none")
        href = self.wait_page(SLUG, lambda h: "/auth/callback" in h, "the error callback")
        self.assertEqual(href, testbed.app_callback_url(SLUG) +
                         "?error=login_required&state=quiet")
        self.assertIn(TIMEOUT_LINE, self.stderr_lines())
        self.assertEqual(self.shell.windows(DIALOG_TITLE), [])
        self.assertEqual(self.authorize_hits(), [])

    def test_a_refused_request_is_logged_with_its_reason_and_a_dialog(self):
        self.ask_sign_in(redirect_uri=testbed.app_origin(SLUG) + "/elsewhere")
        line = f"app-host: refused an authorize request from {SLUG}: WrongRedirect"
        wait_for(lambda: line in self.stderr_lines(), 5, message="the refusal line")
        dialog = self.shell.wait_for_window(DIALOG_TITLE, mapped=True)
        self.assertIsNone(self.take())
        send_close_request(dialog.id)
        self.wait_window_gone(DIALOG_TITLE)
        # Silent and refused: only the line.
        self.evaluate(SLUG, "location.href = " + repr(testbed.app_authorize_url(
            SLUG, prompt="none", code_challenge_method="plain")) + "; true")
        silent = (f"app-host: refused an authorize request from {SLUG}: "
                  "BadValue(\"code_challenge_method\")")
        wait_for(lambda: silent in self.stderr_lines(), 5, message="the silent refusal line")
        time.sleep(1)
        self.assertEqual(self.shell.windows(DIALOG_TITLE), [])
        self.assertEqual(self.authorize_hits(), [])

    def test_a_repeat_keeps_one_request_and_a_new_state_replaces_it(self):
        url = self.ask_sign_in(state="one")
        self.evaluate(SLUG, f"location.href = {url!r}; true")
        self.assertEqual(self.wait_taken()["url"], url)
        self.assertIsNone(self.take())
        renewed = testbed.app_authorize_url(SLUG, state="two")
        self.evaluate(SLUG, f"location.href = {renewed!r}; true")
        self.assertEqual(self.wait_taken()["url"], renewed)
        base = testbed.app_callback_url(SLUG)
        self.assertIsNone(self.call("finish_app_sign_in",
                                    {"slug": SLUG, "callback": base + "?code=c&state=one"}))
        self.assertIsNone(self.call("finish_app_sign_in",
                                    {"slug": SLUG, "callback": base + "?code=c&state=two"}))
        self.wait_page(SLUG, lambda h: h.endswith("?code=c&state=two"), "the second callback")
        wait_for(lambda: self.stderr_lines().count(f"app-host: {SLUG} signed in") == 1, 5,
                 message="one signed-in line")

    def test_a_refusal_of_a_taken_request_shows_the_refusal(self):
        self.ask_sign_in()
        self.wait_taken()
        self.assertIsNone(self.call("finish_app_sign_in", {"slug": SLUG, "callback": None}))
        wait_for(lambda: f"app-host: {SLUG} not signed in (refused)" in self.stderr_lines(), 5,
                 message="the refused line")
        dialog = self.shell.wait_for_window(DIALOG_TITLE, mapped=True)
        send_close_request(dialog.id)

    def test_a_closed_window_drops_its_request_quietly(self):
        self.ask_sign_in()
        wait_for(lambda: self.shell.evaluate("window.__wakes", url=LAUNCHER_URL) >= 1, 5,
                 message="the launcher woken")
        self.assertIsNone(self.call("close_app", {"slug": SLUG}))
        self.assertIsNone(self.take())
        time.sleep(9)
        self.assertNotIn(TIMEOUT_LINE, self.stderr_lines())
        self.assertEqual(self.shell.windows(DIALOG_TITLE), [])

    def test_the_commands_belong_to_the_launcher(self):
        self.open_app(SLUG)
        self.assertEqual(self.refusal("open_dev_app", {"slug": SLUG, "url": "https://x/"}),
                         "not a page the launcher opens outside itself")
        self.assertEqual(self.refusal("finish_app_sign_in", {"slug": "Bad", "callback": None}),
                         "not an app slug")


class ProblemDialogButtonTest(NetShellTest):
    # The dialog's button is found through the accessibility bus, which the shell then joins.
    extra_shell_env = {"NO_AT_BRIDGE": None}

    def test_open_corvella_in_the_problem_dialog_brings_the_launcher_up(self):
        self.assertTrue(self.shell.evaluate(PAUSE_BROKER, url=LAUNCHER_URL))
        self.open_app(SLUG)
        send_close_request(self.shell.window(LAUNCHER_TITLE).id)
        wait_for(lambda: not self.shell.window(LAUNCHER_TITLE).mapped,
                 message="the launcher to hide")
        self.evaluate(SLUG, f"location.href = {testbed.app_authorize_url(SLUG)!r}; true")
        self.shell.wait_for_window(DIALOG_TITLE, mapped=True, timeout=15)
        click_button(self.shell.pid, "Open Corvella")
        self.wait_window_gone(DIALOG_TITLE)
        self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)


class BrowserReadyShellTest(NetShellTest):
    """The shell with the test bed's stand-in browser as the desktop's browser."""

    def setUp(self):
        self.browser = testbed.FakeBrowserLog()
        self.browser.clear()
        super().setUp()

    def start_shell(self):
        data = self.shell_env["XDG_DATA_HOME"]
        config = data + "-config"
        testbed.install_fake_browser(data_home=data, config_home=config)
        self.shell_env = testbed.fake_browser_env({**self.shell_env, "XDG_CONFIG_HOME": config})
        super().start_shell()


class LauncherBrokerTest(BrowserReadyShellTest):
    """The launcher's own broker answers: signed out it refuses, signed in it obtains the code
    from the site with its own account."""

    def launcher(self, expression):
        return self.shell.evaluate(expression, url=LAUNCHER_URL)

    def sign_launcher_in(self):
        self.launcher("document.querySelector('[data-testid=sign-in-button]').click(); true")
        self.shell.wait_for_script("!!document.querySelector('[data-testid=signed-in-account]')",
                                   url=LAUNCHER_URL, timeout=60, message="the signed-in launcher")

    def ask(self, **query):
        """Sends the app's page to the authorize URL, opening the app first unless it is open."""
        if self.shell.find_page(url=app_page(SLUG)) is None:
            self.open_app(SLUG)
        since = self.mock.last_seq()
        self.evaluate(SLUG, f"location.href = {testbed.app_authorize_url(SLUG, **query)!r}; true")
        return since

    def callback_page(self):
        def landed():
            try:
                href = self.evaluate(SLUG, "location.href", timeout=2)
            except Exception:
                return None
            return href if "/auth/callback" in href else None
        return wait_for(landed, 20, message="the callback page")

    def test_a_signed_in_launcher_signs_the_app_in(self):
        self.shell.wait_for_script("!!document.querySelector('[data-testid=sign-in-button]')",
                                   url=LAUNCHER_URL, timeout=30, message="the signed-out launcher")
        self.sign_launcher_in()
        since = self.ask(state="brokered")
        href = self.callback_page()
        issued = self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path="/api/shell/authorize",
                                            method="POST", since=since)
        self.assertTrue(issued["authorize"]["ok"], issued["authorize"])
        self.assertEqual(json.loads(issued["body"])["client_id"], SLUG)
        self.assertEqual(href, testbed.app_callback_url(SLUG) + "?" + urllib.parse.urlencode(
            {"code": issued["authorize"]["code"], "state": "brokered"}))
        self.assertIn(f"app-host: {SLUG} signed in", self.shell.stderr().splitlines())
        self.assertEqual(self.mock.requests(host=testbed.SITE_DOMAIN, method="GET",
                                            path="/api/auth/oauth2/authorize", since=since), [])

    def test_a_signed_out_launcher_refuses(self):
        self.ask()
        wait_for(lambda: f"app-host: {SLUG} not signed in (refused)" in
                 self.shell.stderr().splitlines(), 10, message="the refusal")
        dialog = self.shell.wait_for_window(DIALOG_TITLE, mapped=True)
        send_close_request(dialog.id)
        self.wait_window_gone(DIALOG_TITLE)
        self.ask(state="quiet", prompt="none")
        self.assertEqual(self.callback_page(), testbed.app_callback_url(SLUG) +
                         "?error=login_required&state=quiet")


class UserAppSignInTest(BrowserReadyShellTest):
    """A user-made app is not brokered: its sign-in goes to the system browser."""

    USER_SLUG = "u-23456789-bcdfghjkmnpq"

    def start_shell(self):
        super().start_shell()
        self.assertEqual(self.call("set_user_apps", {"apps": [
            {"slug": self.USER_SLUG, "name": "My notes", "category": "productivity",
             "themeColor": "#336699"}]}), 1)

    def test_the_authorize_url_opens_in_the_system_browser(self):
        self.open_app(self.USER_SLUG)
        url = testbed.app_authorize_url(self.USER_SLUG)
        since = self.mock.last_seq()
        self.shell.evaluate(f"location.href = {url!r}; true", url=app_page(self.USER_SLUG),
                            user_gesture=True)
        wait_for(lambda: [e for e in self.browser.entries() if e["url"] == url], 10,
                 message="the system browser")
        # The page's own script, without the person, sends nothing out (past the second that a
        # window waits between two pages it sends out).
        time.sleep(OUTSIDE_SPACING_S)
        unasked = testbed.app_authorize_url(self.USER_SLUG, state="unasked")
        self.evaluate(self.USER_SLUG, f"location.href = {unasked!r}; true")
        time.sleep(2)
        self.assertEqual([e["url"] for e in self.browser.entries()], [url])
        hits = self.mock.requests(host=app_host(self.USER_SLUG), since=since,
                                  path="/auth/callback")
        self.assertEqual(hits, [])

    def test_a_silent_request_is_answered_login_required_at_once(self):
        self.open_app(self.USER_SLUG)
        send_close_request(self.shell.window(LAUNCHER_TITLE).id)
        wait_for(lambda: not self.shell.window(LAUNCHER_TITLE).mapped,
                 message="the launcher to hide")
        url = testbed.app_authorize_url(self.USER_SLUG, state="quiet", prompt="none")
        self.evaluate(self.USER_SLUG, f"location.href = {url!r}; true")
        callback = testbed.app_callback_url(self.USER_SLUG) + "?error=login_required&state=quiet"
        wait_for(lambda: self.evaluate(self.USER_SLUG, "location.href", timeout=2) == callback,
                 10, message="the error callback")
        self.assertIn(f"app-host: {self.USER_SLUG} not signed in (refused)",
                      self.shell.stderr().splitlines())
        # Nothing was handed to the browser and nobody was asked: no dialog, no launcher.
        self.assertEqual(self.browser.entries(), [])
        self.assertFalse(self.shell.window(LAUNCHER_TITLE).mapped)
        self.assertEqual(self.shell.windows("Couldn\u2019t sign in to My notes"), [])


if __name__ == "__main__":
    unittest.main()
