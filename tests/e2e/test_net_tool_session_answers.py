"""The answers of the tools' session request in the real shell: refused credentials, the answer
shapes the shell accepts, the expiry cap, and the texts of slow, cut-short and oversized
answers."""

import json
import time
import unittest

import testbed
from net_shell import require_testbed
from tool_session import AUTHORIZATION, DAY_MS, PATH, PROOF, ToolSessionTestCase, answer


def setUpModule():
    require_testbed()


class ToolSessionAnswerTest(ToolSessionTestCase):
    def test_refused_credentials_and_urls_send_nothing(self):
        since = self.mock.last_seq()
        url = testbed.TOOL_SESSION_URL
        for args in ({"url": url + "/"}, {"url": url + "?a=1"}, {"url": url.upper()},
                     {"authorization": "Bearer " + "t" * 16}, {"authorization": "DPoP " + "t" * 15},
                     {"dpop": "one.part"}, {"dpop": "a.b.c.d.eeeeeeeeeeee"}):
            with self.subTest(args=args):
                full = {"url": url, "authorization": AUTHORIZATION, "dpop": PROOF, **args}
                self.assertEqual(self.refusal("tool_sign_in", full),
                                 "not a page the launcher opens outside itself")
        self.assertEqual(self.mock.requests(host=testbed.SITE_DOMAIN, path=PATH, since=since), [])

    def test_the_expiry_is_capped_at_four_hundred_days(self):
        now = int(time.time() * 1000)
        self.site_answers(json=answer(expires=now + 500 * DAY_MS), times=1)
        before = int(time.time() * 1000)
        result = self.sign_in()
        after = int(time.time() * 1000)
        self.assertEqual(result["status"], 200)
        self.assertGreaterEqual(result["expiresAt"], before + 400 * DAY_MS)
        self.assertLessEqual(result["expiresAt"], after + 400 * DAY_MS)

    def test_answer_shapes(self):
        now = int(time.time() * 1000)
        cases = [
            ("array form", {"json": [testbed.SESSION_COOKIE, "v", "ses_2", now + DAY_MS]}, 200),
            ("float expiry", {"body": json.dumps(answer())[:-1].rsplit(":", 1)[0] +
                              ":1.7e12}"}, 502),
            ("past expiry", {"json": answer(expires=now - 1000)}, 502),
            ("space in value", {"json": answer(value="a b")}, 502),
            ("comma in value", {"json": answer(value="a,b")}, 502),
            ("non-ASCII value", {"json": answer(value="\u00e4")}, 502),
            ("other name", {"json": {**answer(), "name": "session"}}, 502),
            ("a 403", {"status": 403, "json": {"error": "forbidden"}}, 403),
            ("a redirect", {"status": 302, "redirect": testbed.SITE_ORIGIN + "/elsewhere"}, 302),
        ]
        for name, effects, status in cases:
            with self.subTest(name):
                self.site_answers(times=1, **effects)
                self.assertEqual(self.sign_in()["status"], status)

    def test_slow_cut_short_and_oversized_answers(self):
        cases = [
            ("slow", {"delay_ms": 16000, "json": answer()}, "the site did not answer in time"),
            ("cut short", {"cut_short": True, "json": answer()}, "the site's answer was cut short"),
            ("16385 bytes", {"body_size": 16385}, "the site's answer was too large"),
            ("unreachable", {"reset": True}, "the site could not be reached"),
        ]
        for name, effects, text in cases:
            with self.subTest(name):
                self.site_answers(times=1, **effects)
                self.assertEqual(self.refusal("tool_sign_in", {
                    "url": testbed.TOOL_SESSION_URL, "authorization": AUTHORIZATION,
                    "dpop": PROOF}), text)
        self.site_answers(times=1, body_size=16384)
        self.assertEqual(self.sign_in()["status"], 502)


if __name__ == "__main__":
    unittest.main()
