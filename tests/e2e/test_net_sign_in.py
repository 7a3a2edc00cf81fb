"""The launcher's sign-in through the system browser, in the real shell against the test bed.

The launcher asks the shell to open the site's authorize page in the desktop's browser (here the
test bed's stand-in, which shows the URL to the mock site); the site's redirect to
"corvella://auth/callback" comes back as a second launch of the shell, which parks it for the
launcher; the launcher redeems the code with a DPoP-bound token request sent through the shell.
"""

import json
import os
import tempfile
import time
import unittest
import urllib.parse

import testbed
from shell_harness import LAUNCHER_URL, Shell, run_once

SIGN_IN_TIMEOUT = 60.0


def setUpModule():
    if not testbed.in_testbed():
        raise RuntimeError("run this test through tests/e2e/testbed/run-in-netns.sh")


def test_id(name):
    return f"document.querySelector('[data-testid={name}]')"


def shown(name):
    return f"!!{test_id(name)}"


class LauncherSignInTest(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        self.browser = testbed.FakeBrowserLog()
        self.browser.clear()
        # Every test starts from a launcher that has never signed in: folders of its own, with the
        # stand-in browser registered as the desktop's browser there too.
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        folders = {name: os.path.join(scratch.name, name) for name in ("data", "config", "cache")}
        for folder in folders.values():
            os.makedirs(folder)
        testbed.install_fake_browser(data_home=folders["data"], config_home=folders["config"])
        self.env = testbed.fake_browser_env({
            "XDG_DATA_HOME": folders["data"],
            "XDG_CONFIG_HOME": folders["config"],
            "XDG_CACHE_HOME": folders["cache"],
        })
        self.shell = Shell(env=self.env).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
        self.wait_until(shown("sign-in-button"), "the signed-out launcher")
        self.assertFalse(self.page(shown("signed-in-account")))

    # ---- helpers

    def page(self, expression):
        return self.shell.evaluate(expression, url=LAUNCHER_URL)

    def wait_until(self, expression, message, timeout=SIGN_IN_TIMEOUT):
        return self.shell.wait_for_script(expression, url=LAUNCHER_URL, timeout=timeout,
                                          message=message)

    def click(self, selector):
        clicked = self.page(f"(() => {{ const b = document.querySelector({json.dumps(selector)});"
                            " if (!b || b.disabled) return false; b.click(); return true; })()")
        self.assertTrue(clicked, f"no enabled {selector} to click")

    def second_launch(self, link):
        """Starts the binary with a link, as the desktop does for a corvella: redirect."""
        launched = run_once([link], env=self.env, timeout=30)
        self.assertEqual(launched.returncode, 0, launched.stderr)

    def sign_in_until(self, expression, message):
        """Clicks "Sign in" and waits until `expression` holds; a sign-in error the launcher
        shows instead (such as the shell refusing to open the browser) fails at once."""
        self.click("[data-testid=sign-in-button]")
        self.wait_until(f"{expression} || {shown('sign-in-error')}", message)
        self.assertIsNone(self.page(f"{test_id('sign-in-error')}?.textContent ?? null"),
                          "the launcher shows a sign-in error")

    def start_waiting_sign_in(self):
        """Clicks "Sign in" while the site leaves the browser's sign-in page open; answers the
        authorize URL the browser was given."""
        self.mock.set_browser_decision("ignore")
        self.sign_in_until(shown("sign-in-waiting"), "the visible wait for the browser")
        entry = self.browser.wait_for(url_prefix=testbed.AUTHORIZE_URL,
                                      predicate=lambda e: "authorize" in e or "error" in e,
                                      timeout=SIGN_IN_TIMEOUT)[0]
        self.assertTrue(entry["authorize"]["ok"], entry)
        self.assertIsNone(entry["authorize"]["redirect"])
        return entry["url"]

    def token_requests(self):
        return self.mock.requests(host=testbed.SITE_DOMAIN, path="/api/auth/oauth2/token",
                                  method="POST")

    def assert_signed_in_as_fixture_user(self):
        self.wait_until(shown("signed-in-account"), "the signed-in account")
        user = testbed.USER
        self.assertEqual(self.page(f"{test_id('signed-in-account')}.textContent"),
                         f"Signed in as {user['name']} {user['email']}")
        self.assertFalse(self.page(shown("sign-in-button")))

    # ---- tests

    def test_browser_sign_in_ends_signed_in_with_a_dpop_bound_token(self):
        self.sign_in_until(shown("signed-in-account"), "the signed-in account")

        opened = self.browser.wait_for(url_prefix=testbed.AUTHORIZE_URL,
                                       predicate=lambda e: "launched" in e or "error" in e)
        self.assertEqual(len(opened), 1, self.browser.entries())
        entry = opened[0]
        self.assertNotIn("error", entry)
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(entry["url"]).query))
        self.assertEqual((query["client_id"], query["redirect_uri"]),
                         (testbed.LAUNCHER_CLIENT_ID, testbed.LAUNCHER_REDIRECT_URI))
        self.assertTrue(entry["launched"][1].startswith(testbed.LAUNCHER_REDIRECT_URI + "?"))

        self.assert_signed_in_as_fixture_user()

        tokens = self.token_requests()
        self.assertEqual(len(tokens), 1, tokens)
        token = tokens[0]
        self.assertEqual(token["token"]["grant_type"], "authorization_code")
        self.assertEqual(token["status"], 200)
        self.assertTrue(token["dpop"]["ok"], token["dpop"])
        # The proof is signed with the key the authorize request bound the code to.
        self.assertEqual(token["dpop"]["jkt"], query["dpop_jkt"])
        self.assertEqual(token["dpop"]["claims"]["htu"], testbed.TOKEN_URL)
        # Who is signed in was asked with the new token and the same key.
        userinfo = self.mock.wait_for_request(host=testbed.SITE_DOMAIN,
                                              path="/api/auth/oauth2/userinfo")
        self.assertTrue(userinfo["auth"]["ok"], userinfo["auth"])
        self.assertEqual(userinfo["auth"]["jkt"], query["dpop_jkt"])

    def test_a_callback_with_another_state_is_ignored_and_the_sign_in_goes_on(self):
        authorize_url = self.start_waiting_sign_in()

        # Any program can launch a callback link; one that is not ours must not end the sign-in.
        self.second_launch(f"{testbed.LAUNCHER_REDIRECT_URI}?code=x&state=wrong")
        # The launcher polls its inbox every 600 ms: a few rounds take and drop the forged answer.
        time.sleep(3)
        self.assertTrue(self.page(shown("sign-in-waiting")))
        self.assertFalse(self.page(shown("sign-in-error")))
        # The code of a callback that is not ours is never sent to the site.
        self.assertEqual(self.token_requests(), [])

        answer = self.mock.authorize(authorize_url, decision="approve")
        self.assertTrue(answer["ok"], answer)
        self.second_launch(answer["redirect"])
        self.assert_signed_in_as_fixture_user()
        self.assertEqual(len(self.token_requests()), 1)

    def test_a_callback_after_the_visible_wait_was_cancelled_still_signs_in(self):
        authorize_url = self.start_waiting_sign_in()

        self.click("[data-testid=sign-in-waiting] button")
        self.wait_until(f"{shown('sign-in-button')} && !{shown('sign-in-waiting')}",
                        "the sign-in screen after cancelling")
        cancelled_at = self.mock.last_seq()

        # The user finishes in the browser after all; the site redirects to the shell.
        answer = self.mock.authorize(authorize_url, decision="approve")
        self.assertTrue(answer["ok"], answer)
        self.second_launch(answer["redirect"])

        self.assert_signed_in_as_fixture_user()
        tokens = self.mock.requests(host=testbed.SITE_DOMAIN, path="/api/auth/oauth2/token",
                                    since=cancelled_at)
        self.assertEqual([(t["status"], t["dpop"]["ok"]) for t in tokens], [(200, True)])


if __name__ == "__main__":
    unittest.main()
