"""The launcher's proxied fetch (`shell_fetch`), called from the launcher page of the real shell
and answered by the test bed's mock of the maker's services on their real host names."""

import json
import os
import tempfile
import unittest

import testbed
from shell_harness import LAUNCHER_URL, Shell

REFUSED = "not a page the launcher opens outside itself"
TOO_LARGE = "response too large"
ANSWER_CAP = 8388608
USER_AGENT = "Corvella/0.3.4 (linux)"

DEV_SITE_HOST = "dev.corvella.app"
DEV_API_HOST = "api.dev.corvella.app"
TRUSTED_HOSTS = {testbed.SITE_DOMAIN, testbed.API_HOST, DEV_SITE_HOST, DEV_API_HOST}
# The shell's own update check is no request of the page's, and the launcher page sends its
# analytics itself, with its own fetch: neither goes through shell_fetch.
SHELL_OWN_HOSTS = {testbed.DOWNLOAD_HOST, testbed.ANALYTICS_HOST}

# Runs one shell_fetch in the page and answers what the test needs as plain data: the answer
# (a body longer than a few KiB only by its length and whether it is all "x") or the error text,
# with the time the call took.
FETCH_SCRIPT = """(async (req) => {
  const started = performance.now();
  const took = () => (performance.now() - started) / 1000;
  try {
    const a = await window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|shell_fetch', {req});
    const small = a.body.length <= 4096;
    return {ok: true, status: a.status, headers: a.headers, body: small ? a.body : null,
            length: a.body.length, allX: /^x*$/.test(a.body), seconds: took()};
  } catch (error) {
    return {ok: false, error: String(error), seconds: took()};
  }
})(%s)"""


def setUpModule():
    if not testbed.in_testbed():
        raise RuntimeError("run this test through tests/e2e/testbed/run-in-netns.sh")


def request(url, method="GET", headers=(), body=None):
    req = {"url": url, "method": method, "headers": [list(pair) for pair in headers]}
    if body is not None:
        req["body"] = body
    return req


class ShellFetchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mock = testbed.Mock()
        cls.mock.reset()
        cls.scratch = tempfile.TemporaryDirectory()
        folders = {name: os.path.join(cls.scratch.name, name) for name in ("data", "cache")}
        cls.shell = Shell(env={"XDG_DATA_HOME": folders["data"],
                               "XDG_CACHE_HOME": folders["cache"]}).start()
        try:
            cls.shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
            cls.shell.wait_for_script("!!document.querySelector('[data-testid=sign-in-button]')",
                                      url=LAUNCHER_URL, timeout=30)
        except Exception:
            cls.shell.stop()
            cls.scratch.cleanup()
            raise
        # The launcher asks for the sign-in methods once at start; let that be done so it does
        # not mingle with what the tests send. A shell that refuses it fails the tests below.
        try:
            cls.mock.wait_for_request(host=testbed.SITE_DOMAIN, path="/api/auth/sign-in-methods",
                                      timeout=10)
        except testbed.MockError:
            pass

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        cls.scratch.cleanup()

    def setUp(self):
        self.mock.clear_knobs()
        self.since = self.mock.last_seq()
        self.addCleanup(self.assert_only_trusted_hosts_contacted)

    def fetch(self, req, timeout=60):
        return self.shell.evaluate(FETCH_SCRIPT % json.dumps(req), url=LAUNCHER_URL,
                                   timeout=timeout)

    def logged(self, **match):
        return self.mock.requests(since=self.since, **match)

    def assert_only_trusted_hosts_contacted(self):
        hosts = {entry["host"] for entry in self.logged()}
        self.assertLessEqual(hosts, TRUSTED_HOSTS | SHELL_OWN_HOSTS)

    # ---- origins and methods

    def test_untrusted_origins_and_bad_methods_are_refused_before_any_request(self):
        cases = [
            request(testbed.app_origin("notes") + "/"),
            request(f"https://{testbed.ANALYTICS_HOST}/capture"),
            request(f"https://{testbed.DOWNLOAD_HOST}/updates/latest.json"),
            request(f"https://{testbed.SITE_DOMAIN}:8443/api/auth/sign-in-methods"),
            request(f"http://{testbed.API_HOST}/v1/catalog"),
            request("https://corvella.app.example.org/"),
            # User information would go out as Basic credentials.
            request(f"https://user:secret@{testbed.API_HOST}/v1/catalog"),
            request(f"https://user@{testbed.API_HOST}/v1/catalog"),
            request("/v1/catalog"),
            request(testbed.CATALOG_URL, method="GET /v1/me HTTP/1.1\r\nX:"),
            request(testbed.CATALOG_URL, method=""),
        ]
        for req in cases:
            with self.subTest(url=req["url"], method=req["method"]):
                self.assertEqual(self.fetch(req)["error"], REFUSED)
        self.assertEqual(self.logged(), [])

    def test_the_four_origins_are_reached_also_with_an_explicit_default_port(self):
        cases = [
            (f"https://{testbed.SITE_DOMAIN}:443/api/auth/sign-in-methods", testbed.SITE_DOMAIN),
            (testbed.CATALOG_URL, testbed.API_HOST),
            (f"https://{DEV_SITE_HOST}/api/auth/sign-in-methods", DEV_SITE_HOST),
            (f"https://{DEV_API_HOST}/v1/catalog", DEV_API_HOST),
        ]
        for url, host in cases:
            with self.subTest(url=url):
                answer = self.fetch(request(url))
                self.assertTrue(answer["ok"], answer)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(len(self.logged(host=host)), 1)

    # ---- what is sent

    def test_request_headers_are_sent_in_order_without_the_withheld_ones(self):
        headers = [
            ("Cookie", "__Secure-corvella.session_token=stolen"),
            ("Host", "elsewhere.example"),
            ("Origin", "https://elsewhere.example"),
            ("Referer", "https://elsewhere.example/page"),
            ("Authorization", "DPoP access-token.of.test"),
            ("DPoP", "proof.of.test"),
            ("X-Trace", "one"),
            ("X-Trace", "two"),
        ]
        answer = self.fetch(request(f"{testbed.API_ORIGIN}/v1/me", headers=headers))
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(answer["status"], 401)  # an ordinary answer, not a failure

        (entry,) = self.logged(host=testbed.API_HOST, path="/v1/me")
        names = [name.lower() for name, _ in entry["headers"]]
        for withheld in ("cookie", "origin", "referer"):
            self.assertNotIn(withheld, names)
        self.assertEqual([v for n, v in entry["headers"] if n.lower() == "host"],
                         [testbed.API_HOST])
        sent = [(n, v) for n, v in entry["headers"] if n.lower() in ("authorization", "dpop",
                                                                    "x-trace")]
        self.assertEqual(sent, headers[4:])

    def test_the_user_agent_names_the_shell_and_its_version(self):
        answer = self.fetch(request(testbed.CATALOG_URL))
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(answer["status"], 200)
        (entry,) = self.logged(host=testbed.API_HOST, path="/v1/catalog")
        self.assertEqual([v for n, v in entry["headers"] if n.lower() == "user-agent"],
                         [USER_AGENT])

    def test_header_values_with_line_breaks_are_refused_and_nothing_is_sent(self):
        # The same request with a plain value goes through: the value alone makes the difference.
        plain = self.fetch(request(testbed.CATALOG_URL, headers=[("X-Note", "a b")]))
        self.assertTrue(plain["ok"], plain)
        after_plain = self.mock.last_seq()

        bad = [("X-Note", "a\r\nX-Injected: 1"), ("X-Note", "a\nX-Injected: 1"),
               ("X-Note", "a\rb"), ("X-Note", "a\u0000b"), ("X-Bad: 1\r\nX", "a")]
        for pair in bad:
            with self.subTest(header=pair):
                answer = self.fetch(request(testbed.CATALOG_URL, headers=[pair]))
                self.assertFalse(answer["ok"], answer)
                self.assertNotIn(answer["error"], ("", REFUSED))
        self.assertEqual(self.mock.requests(since=after_plain), [])

    # ---- what comes back

    def test_a_redirect_comes_back_as_it_is_and_is_not_followed(self):
        target = f"{testbed.SITE_ORIGIN}/terms"
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/moved", redirect=target)
        answer = self.fetch(request(f"{testbed.API_ORIGIN}/v1/moved"))
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(answer["status"], 302)
        self.assertIn(["location", target], answer["headers"])
        self.assertEqual([e["pathname"] for e in self.logged()], ["/v1/moved"])

    def test_answer_bodies_up_to_eight_mebibytes_pass_and_larger_fail(self):
        for path, size in (("/v1/exact", ANSWER_CAP), ("/v1/over", ANSWER_CAP + 1)):
            self.mock.add_knob(host=testbed.API_HOST, path=path, body_size=size,
                               content_type="text/plain")
        exact = self.fetch(request(f"{testbed.API_ORIGIN}/v1/exact"))
        self.assertTrue(exact["ok"], exact.get("error"))
        self.assertEqual((exact["status"], exact["length"], exact["allX"]),
                         (200, ANSWER_CAP, True))
        over = self.fetch(request(f"{testbed.API_ORIGIN}/v1/over"))
        self.assertEqual((over["ok"], over.get("error")), (False, TOO_LARGE))

    def test_a_refresh_grant_gives_up_after_its_shorter_time_limit(self):
        # The site answers after 14 s: inside the usual 30 s, beyond a refresh's 12 s.
        self.mock.add_knob(host=testbed.SITE_DOMAIN, path="/api/auth/oauth2/token",
                           method="POST", delay_ms=14000, times=1)
        answer = self.fetch(request(testbed.TOKEN_URL, method="POST",
                                    headers=[("Content-Type",
                                              "application/x-www-form-urlencoded")],
                                    body="grant_type=refresh_token&x=1"))
        self.assertFalse(answer["ok"], answer)
        self.assertNotIn(answer["error"], (REFUSED, TOO_LARGE))
        # Loose bounds: the limit is what ended it, neither an early failure nor the answer.
        self.assertGreaterEqual(answer["seconds"], 10.0)
        self.assertLess(answer["seconds"], 14.0)
        self.assertEqual(len(self.logged(path="/api/auth/oauth2/token")), 1)


if __name__ == "__main__":
    unittest.main()
