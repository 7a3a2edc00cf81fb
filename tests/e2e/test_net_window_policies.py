"""Where app and tool windows may go: pages of real test-bed origins followed by link clicks,
location assignments, target=_blank links and window.open, checking where the page ends up and
what the stand-in system browser was given.

Every step is taken as the person's own gesture: a window hands a page to the system browser only
then, and no more than once a second, so each step waits out that second after the last page
that went out."""

import itertools
import json
import time
import unittest

import testbed
from net_shell import OUTSIDE_SPACING_S, SharedNetShellTest, app_page, require_testbed

APP = "notes"
HOME = f"{testbed.app_origin(APP)}/policies"
TOOL = "converter"
TOOL_PAGE = testbed.tool_url(TOOL)
_markers = itertools.count()


def setUpModule():
    require_testbed()


class WindowPolicyTest(SharedNetShellTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser = testbed.FakeBrowserLog()
        cls.last_sent_out = 0.0

    def page(self, prefix):
        return self.shell.evaluate("location.href", url=prefix)

    def wait_out_spacing(self):
        """Waits until a second has passed since a window last sent a page out."""
        time.sleep(max(0.0, type(self).last_sent_out + OUTSIDE_SPACING_S - time.monotonic()))

    def sent_out(self, **wanted):
        self.browser.wait_for(**wanted)
        type(self).last_sent_out = time.monotonic()

    def follow(self, prefix, how, url):
        """Sends the page at `prefix` to `url` by a link click, a location assignment, a link
        with a new-window target, or window.open, each as the person's own gesture."""
        self.wait_out_spacing()
        target = json.dumps(url)
        scripts = {
            "link": f"(() => {{ const a = document.createElement('a'); a.href = {target}; "
                    "document.body.append(a); a.click(); return true; })()",
            "location": f"(() => {{ location.href = {target}; return true; }})()",
            "blank link": f"(() => {{ const a = document.createElement('a'); a.href = {target}; "
                          "a.target = '_blank'; document.body.append(a); a.click(); "
                          "return true; })()",
            "window.open": f"(() => {{ window.open({target}); return true; }})()",
        }
        self.shell.evaluate(scripts[how], url=prefix, user_gesture=True)

    def settle(self, prefix, opened=None):
        """Waits for the browser to get the page `opened`, when one is expected, then follows an
        external link and waits for the browser to get it too: the window has decided every
        earlier navigation by then."""
        marker = f"https://example.org/marker-{next(_markers)}"
        if opened:
            self.sent_out(predicate=lambda e: e["url"] == opened)
        self.follow(prefix, "link", marker)
        self.sent_out(url_prefix=marker)
        return marker

    def other_urls(self, *expected):
        return [u for u in self.browser.urls() if "/marker-" not in u and u not in expected]

    def start_on_app_home(self):
        self.open_app(APP, "/policies")
        self.shell.wait_for_script(f"location.href.startsWith({json.dumps(HOME)})",
                                   url=app_page(APP))
        self.browser.clear()

    def check_app_page_target(self, how, target, lands, opened):
        """From the app's home page, sends the page to `target` and checks where it ends up
        (`lands`, or still home) and what the browser was given (`opened`, or nothing)."""
        self.start_on_app_home()
        self.follow(app_page(APP), how, target)
        if lands:
            self.shell.wait_for_script(f"location.href === {json.dumps(lands)}",
                                       url=app_page(APP))
        self.settle(app_page(APP), opened)
        self.assertEqual(self.other_urls(), [opened] if opened else [])
        if not lands:
            self.assertTrue(self.page(app_page(APP)).startswith(HOME))

    def test_app_window_targets(self):
        authorize = testbed.app_authorize_url(APP)
        # (target, where the page is afterwards, what the browser is given)
        cases = [
            (f"{testbed.app_origin(APP)}/second", f"{testbed.app_origin(APP)}/second", None),
            (f"{testbed.app_origin('chess')}/board", None, f"{testbed.app_origin('chess')}/board"),
            (f"{testbed.SITE_ORIGIN}/terms", None, f"{testbed.SITE_ORIGIN}/terms"),
            ("https://example.org/elsewhere", None, "https://example.org/elsewhere"),
            # A sign-in request goes to the broker: the page stays and the site never sees it.
            (authorize, None, None),
            # Refused: nothing happens at all.
            ("https://dev.corvella.app/", None, None),
            (f"http://{APP}.{testbed.APPS_DOMAIN}/plain", None, None),
            (f"https://{APP}.{testbed.APPS_DOMAIN}:8443/", None, None),
            ("mailto:someone@example.org", None, None),
        ]
        for how in ("link", "location"):
            for target, lands, opened in cases:
                with self.subTest(how=how, target=target):
                    since = self.mock.last_seq()
                    self.check_app_page_target(how, target, lands, opened)
                    self.assertEqual(self.mock.requests(host=testbed.SITE_DOMAIN,
                                                        path="/api/auth/oauth2/authorize",
                                                        since=since), [])

    def test_new_window_requests_never_make_a_window(self):
        windows = len(self.shell.windows())
        own = f"{testbed.app_origin(APP)}/in-place"
        cases = [
            (own, own, None),
            (f"{testbed.app_origin('weather')}/", None, f"{testbed.app_origin('weather')}/"),
            (f"{testbed.SITE_ORIGIN}/privacy", None, f"{testbed.SITE_ORIGIN}/privacy"),
            ("data:text/html,<p>hi</p>", None, None),
        ]
        for how in ("blank link", "window.open"):
            for target, lands, opened in cases:
                with self.subTest(how=how, target=target):
                    self.check_app_page_target(how, target, lands, opened)
                    self.assertEqual(len(self.shell.windows()), windows)

    def return_to_tool_page(self):
        """Loads the tool page again and waits for the new document: the page may already be
        at that address, so its address alone cannot tell the old document from the new one,
        and a script sent to the old one while it is being replaced gets no answer."""
        self.shell.evaluate(f"window.leaving = true; location.href = {json.dumps(TOOL_PAGE)}; "
                            "true", url=testbed.SITE_ORIGIN)
        self.shell.wait_for_script(f"!window.leaving && location.href === {json.dumps(TOOL_PAGE)}"
                                   " && document.readyState === 'complete'",
                                   url=testbed.SITE_ORIGIN)

    def test_tool_window_targets(self):
        self.assertIsNone(self.call("open_tool", {"slug": TOOL}))
        self.shell.wait_for_load(url=TOOL_PAGE)
        cases = [
            # This build sells in its own store pages, so a pricing page stays in the window.
            (f"{testbed.SITE_ORIGIN}/pricing", f"{testbed.SITE_ORIGIN}/pricing", None),
            ("https://dev.corvella.app/help", None, "https://dev.corvella.app/help"),
            (f"https://{testbed.SITE_DOMAIN}:8443/help", None,
             f"https://{testbed.SITE_DOMAIN}:8443/help"),
            (f"{testbed.app_origin(APP)}/", None, f"{testbed.app_origin(APP)}/"),
            (f"http://{testbed.SITE_DOMAIN}/help", None, None),
        ]
        for how in ("link", "location"):
            for target, lands, opened in cases:
                with self.subTest(how=how, target=target):
                    self.return_to_tool_page()
                    self.browser.clear()
                    self.follow(testbed.SITE_ORIGIN, how, target)
                    if lands:
                        self.shell.wait_for_script(f"location.href === {json.dumps(lands)}",
                                                   url=testbed.SITE_ORIGIN)
                    self.settle(testbed.SITE_ORIGIN, opened)
                    self.assertEqual(self.other_urls(), [opened] if opened else [])
                    if not lands:
                        self.assertEqual(self.page(testbed.SITE_ORIGIN), TOOL_PAGE)
        # A tool page's new-window request goes to the browser, whatever it names.
        self.browser.clear()
        windows = len(self.shell.windows())
        self.follow(testbed.SITE_ORIGIN, "window.open", f"{testbed.SITE_ORIGIN}/terms")
        self.sent_out(url_prefix=f"{testbed.SITE_ORIGIN}/terms")
        self.assertEqual(len(self.shell.windows()), windows)


if __name__ == "__main__":
    unittest.main()
