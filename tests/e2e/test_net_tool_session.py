"""The tools' session cookie in the real shell against the stand-in site: the exact request the
shell sends, the answer shapes it accepts, the cookie every tool page then carries, and the texts
of slow, cut-short and oversized answers."""

import json
import time
import unittest

import testbed
from net_shell import require_testbed
from tool_session import (AUTHORIZATION, PATH, PROOF, TOOL, TOOL_PAGE, ToolSessionTestCase,
                          answer)


def setUpModule():
    require_testbed()


class ToolSessionTest(ToolSessionTestCase):
    def test_the_request_the_site_receives(self):
        self.site_answers(json=answer(), times=1)
        since = self.mock.last_seq()
        result = self.sign_in(replaces="ses_0")
        self.assertEqual(list(result), ["status", "sessionId", "expiresAt"])
        [entry] = self.mock.requests(host=testbed.SITE_DOMAIN, path=PATH, since=since)
        self.assertEqual(entry["method"], "POST")
        self.assertEqual(json.loads(entry["body"]), {"replaces": "ses_0"})
        sent = [(n.lower(), v) for n, v in entry["headers"]
                if n.lower() in ("authorization", "dpop", "content-type")]
        self.assertEqual(sent, [("authorization", AUTHORIZATION), ("dpop", PROOF),
                                ("content-type", "application/json")])
        self.assertEqual(entry["header"]["user-agent"], "Corvella/0.3.4 (linux)")

    def test_the_cookie_reaches_tool_pages_and_goes_with_sign_out(self):
        self.assertFalse(self.present())
        self.site_answers(json=answer(value="c00kie"), times=1)
        self.assertEqual(self.sign_in()["status"], 200)
        self.assertTrue(self.present())
        since = self.mock.last_seq()
        self.call("open_tool", {"slug": TOOL})
        self.assertIn(f"{testbed.SESSION_COOKIE}=c00kie", self.tool_page_cookie(since))
        since = self.mock.last_seq()
        self.assertIsNone(self.call("tool_sign_out"))
        self.assertFalse(self.present())
        # Signing out reloads the tool windows, now without the cookie.
        self.assertNotIn(testbed.SESSION_COOKIE, self.tool_page_cookie(since))
        self.assertEqual(self.mock.requests(host=testbed.SITE_DOMAIN, path=PATH,
                                            method="DELETE", since=since), [])

    def test_tool_windows_reload_unless_a_present_session_is_replaced(self):
        self.call("open_tool", {"slug": TOOL})
        self.shell.wait_for_load(url=TOOL_PAGE)
        cases = [({}, 1), ({"replaces": "ses_1"}, 0), ({"replaces": "a" * 65}, 0),
                 ({"replaces": None}, 1)]
        for args, loads in cases:
            with self.subTest(args=args):
                self.site_answers(json=answer(), times=1)
                since = self.mock.last_seq()
                self.assertEqual(self.sign_in(**args)["status"], 200)
                time.sleep(1.5)
                self.assertEqual(len(self.page_requests(testbed.SITE_DOMAIN, since)) -
                                 len(self.mock.requests(host=testbed.SITE_DOMAIN, path=PATH,
                                                        since=since)), loads)

    def test_sign_out_with_a_session_ends_it_at_the_site(self):
        self.site_answers(json=answer(), times=1)
        self.sign_in()
        self.mock.add_knob(host=testbed.SITE_DOMAIN, path=PATH, method="DELETE", reset=True)
        since = self.mock.last_seq()
        self.assertIsNone(self.call("tool_sign_out", {
            "url": testbed.TOOL_SESSION_URL, "authorization": AUTHORIZATION, "dpop": PROOF,
            "sessionId": "ses_1"}))
        # The HTTP client may try a reset connection once more; every try carries the same body.
        tries = self.mock.requests(host=testbed.SITE_DOMAIN, path=PATH, method="DELETE",
                                   since=since)
        self.assertTrue(tries)
        for entry in tries:
            self.assertEqual(json.loads(entry["body"]), {"sessionId": "ses_1"})
        self.assertFalse(self.present())


if __name__ == "__main__":
    unittest.main()
