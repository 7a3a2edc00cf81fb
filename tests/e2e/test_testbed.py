"""The end-to-end test bed itself: inside run-in-netns.sh the maker's host names reach the mock
over TLS that curl-like clients and WebKit trust, the mock's knobs and log work, and the stand-in
browser takes URLs from xdg-open and GIO and hands sign-in callbacks back to the shell."""
import http.client
import json
import os
import ssl
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "testbed"))
import testbed  # noqa: E402

HERE = os.path.dirname(os.path.realpath(__file__))


def setUpModule():
    if not testbed.in_testbed():
        raise RuntimeError("run this test through tests/e2e/testbed/run-in-netns.sh")


class TrustedTls(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()

    def test_api_and_app_origin_answer_with_a_trusted_certificate(self):
        catalog = testbed.https_get(testbed.CATALOG_URL)
        self.assertEqual(catalog.status, 200)
        slugs = [e["slug"] for e in catalog.json()["entries"]]
        self.assertEqual(slugs, [a["slug"] for a in testbed.FIXTURE["apps"]])

        page = testbed.https_get(testbed.app_origin("notes") + "/")
        self.assertEqual(page.status, 200)
        self.assertIn('<h1 id="app-name">Notes</h1>', page.text)

        icon = testbed.https_get(testbed.app_origin("notes") + "/icon-192.png")
        self.assertEqual(icon.header("content-type"), "image/png")
        self.assertEqual(icon.body[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(icon.body[12:16], b"IHDR")
        self.assertEqual(struct.unpack(">II", icon.body[16:24]), (192, 192))

    def test_only_the_test_ca_makes_the_mock_trusted(self):
        bare = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)  # verifies, but trusts nothing
        connection = http.client.HTTPSConnection(testbed.API_HOST, 443, context=bare, timeout=10)
        with self.assertRaises(ssl.SSLCertVerificationError):
            connection.request("GET", "/v1/catalog")
        connection.close()

    def test_webkit_loads_app_and_tool_pages_without_tls_errors(self):
        urls = [testbed.app_origin("weather") + "/", testbed.tool_url(testbed.TOOL_SLUGS[0])]
        run = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "testbed", "webkit-check.py"),
                              *urls], capture_output=True, text=True, timeout=180)
        results = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
        self.assertEqual([(r["url"], r["ok"], r["title"]) for r in results],
                         [(urls[0], True, "Weather"), (urls[1], True, "Converter")],
                         run.stdout + run.stderr)

    def test_mock_sign_in_and_api_pass_the_independent_client(self):
        env = dict(os.environ, NODE_EXTRA_CA_CERTS=os.environ["TESTBED_CA"])
        run = subprocess.run(["node", os.path.join(HERE, "mock", "selftest.mjs")], env=env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


class Knobs(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()

    def test_status_headers_and_times(self):
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/catalog", status=503, body="busy",
                           headers={"retry-after": "7"}, times=1)
        first = testbed.https_get(testbed.CATALOG_URL)
        second = testbed.https_get(testbed.CATALOG_URL)
        self.assertEqual((first.status, first.text, first.header("retry-after")),
                         (503, "busy", "7"))
        self.assertEqual(second.status, 200)
        self.assertEqual(self.mock.knobs(), [])

    def test_body_size_and_redirect(self):
        self.mock.add_knob(path="/icon-192.png", body_base64="iVBORw0KGgo=", body_size=358400)
        self.mock.add_knob(path="/manifest.webmanifest", redirect="https://corvella.app/")
        icon = testbed.https_get(testbed.app_origin("chess") + "/icon-192.png")
        self.assertEqual(len(icon.body), 358400)
        self.assertEqual(icon.body[:8], b"\x89PNG\r\n\x1a\n")
        moved = testbed.https_get(testbed.app_origin("chess") + "/manifest.webmanifest")
        self.assertEqual((moved.status, moved.header("location")), (302, "https://corvella.app/"))

    def test_headers_only_knob_keeps_the_normal_answer(self):
        self.mock.add_knob(path="/v1/catalog", headers=[["x-extra", "1"], ["x-extra", "2"]])
        answer = testbed.https_get(testbed.CATALOG_URL)
        self.assertEqual(answer.status, 200)
        self.assertEqual([v for n, v in answer.headers if n == "x-extra"], ["1", "2"])
        self.assertIn("entries", answer.json())

    def test_request_log_records_and_clears(self):
        testbed.https_request("POST", testbed.TOOL_SESSION_URL, body={"replaces": "abc"},
                              headers={"authorization": "DPoP not-a-token"})
        entry = self.mock.wait_for_request(host=testbed.SITE_DOMAIN,
                                           path="/api/shell/tool-session")
        self.assertEqual(entry["method"], "POST")
        self.assertEqual(json.loads(entry["body"]), {"replaces": "abc"})
        self.assertEqual(entry["header"]["authorization"], "DPoP not-a-token")
        self.assertEqual(entry["status"], 401)
        self.assertFalse(entry["auth"]["ok"])
        self.mock.clear_requests()
        self.assertEqual(self.mock.requests(), [])

    def test_etag_answers_304(self):
        _, etag = self.mock.catalog()
        answer = testbed.https_get(testbed.CATALOG_URL, headers={"if-none-match": etag})
        self.assertEqual((answer.status, answer.body, answer.header("etag")), (304, b"", etag))


class FakeBrowser(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        self.browser = testbed.FakeBrowserLog()
        self.browser.clear()
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)
        # Stands in for the shell: records the arguments of the launch the browser makes.
        self.launches = os.path.join(self.scratch.name, "launches")
        self.stub = os.path.join(self.scratch.name, "corvella")
        with open(self.stub, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >>"{self.launches}"\n')
        os.chmod(self.stub, stat.S_IRWXU)

    def xdg_open(self, url):
        env = testbed.fake_browser_env()
        env["CORVELLA_BINARY"] = self.stub
        subprocess.run(["xdg-open", url], env=env, check=True, timeout=60)

    def launched_links(self, count):
        self.browser.wait_for(predicate=lambda e: "launched" in e or "error" in e, count=count)
        with open(self.launches, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_xdg_open_and_gio_hand_urls_to_the_fake_browser(self):
        url = "https://example.org/page?a=1&b=two"
        self.xdg_open(url)
        self.assertEqual(self.browser.wait_for(url_prefix=url)[0]["url"], url)
        gio = subprocess.run(
            ["/usr/bin/python3", "-c",
             "from gi.repository import Gio;"
             "print(Gio.AppInfo.get_default_for_uri_scheme('https').get_id())"],
            capture_output=True, text=True, check=True, timeout=60)
        self.assertEqual(gio.stdout.strip(), testbed.DESKTOP_ID)

    def launcher_authorize_url(self, state):
        query = {"response_type": "code", "client_id": testbed.LAUNCHER_CLIENT_ID,
                 "redirect_uri": testbed.LAUNCHER_REDIRECT_URI, "scope": "openid profile",
                 "state": state, "code_challenge": testbed.s256("v" * 43),
                 "code_challenge_method": "S256"}
        return f"{testbed.AUTHORIZE_URL}?{urllib.parse.urlencode(query)}"

    def test_approved_sign_in_launches_the_shell_with_the_callback(self):
        self.xdg_open(self.launcher_authorize_url("s-1"))
        [link] = self.launched_links(1)
        callback = urllib.parse.urlsplit(link)
        query = urllib.parse.parse_qs(callback.query)
        self.assertEqual((callback.scheme, callback.netloc, callback.path),
                         ("corvella", "auth", "/callback"))
        self.assertEqual(query["state"], ["s-1"])
        [code] = self.mock.state()["codes"]
        self.assertEqual((query["code"], code["client_id"]), ([code["code"]], "home"))

    def test_refused_sign_in_sends_the_error_back(self):
        self.mock.set_browser_decision("deny")
        self.xdg_open(self.launcher_authorize_url("s-2"))
        [link] = self.launched_links(1)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(link).query)
        self.assertEqual(query, {"error": ["access_denied"], "state": ["s-2"]})

    def test_app_sign_in_in_the_browser_is_only_logged(self):
        url = testbed.app_authorize_url("notes")
        self.xdg_open(url)
        [entry] = self.browser.wait_for(url_prefix=testbed.AUTHORIZE_URL)
        self.assertTrue(entry["authorize"]["redirect"].startswith(
            testbed.app_callback_url("notes") + "?code="))
        self.assertNotIn("launched", entry)


if __name__ == "__main__":
    unittest.main()
