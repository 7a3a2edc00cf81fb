"""App icons fetched by the real shell from the stand-in's app origins: the fixed icon path, the
manifest's 192x192 icon as the fallback, the byte caps applied while reading, and the icons the
launcher offers back."""

import base64
import unittest

import testbed
from net_shell import NetShellTest, app_host, require_testbed
from shell_harness import LAUNCHER_URL

SLUG = "notes"
HOST = app_host(SLUG)
PNG_SIGNATURE = base64.b64encode(b"\x89PNG\r\n\x1a\n").decode()
ICON_CAP = 358400


def setUpModule():
    require_testbed()


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM")


class AppIconTest(NetShellTest):
    def knob(self, path, **effects):
        self.mock.add_knob(host=HOST, path=path, method="GET", **effects)

    def served(self, path):
        return list(testbed.https_get(testbed.app_origin(SLUG) + path).body)

    def icon(self):
        return self.call("app_icon", {"slug": SLUG}, timeout=60)

    def paths_since(self, since):
        return [e["pathname"] for e in self.mock.requests(host=HOST, since=since)]

    def test_the_fixed_path_comes_first(self):
        expected = self.served("/icon-192.png")
        since = self.mock.last_seq()
        self.assertEqual(self.icon(), expected)
        self.assertEqual(self.paths_since(since), ["/icon-192.png"])

    def test_manifest_fallbacks(self):
        other_icon = self.served("/icons/icon-512.png")
        cases = [
            ("a 404 and an icon without purpose", [], self.served("/icons/icon-192.png")),
            ("maskable skipped, maskable any taken",
             [{"src": "/icons/a.png", "sizes": "192x192", "purpose": "maskable"},
              {"src": "/icons/icon-512.png", "sizes": "192x192", "purpose": "maskable any"}],
             other_icon),
            ("two sizes skipped",
             [{"src": "/icons/icon-512.png", "sizes": "192x192 512x512"}], None),
            ("an underscore skipped", [{"src": "/icons/icon_192.png", "sizes": "192x192"}], None),
        ]
        for name, icons, expected in cases:
            with self.subTest(name):
                self.mock.clear_knobs()
                self.knob("/icon-192.png", status=404)
                if icons:
                    self.knob("/manifest.webmanifest", json={"icons": icons})
                self.assertEqual(self.icon(), expected)

    def test_body_sizes(self):
        self.knob("/manifest.webmanifest", status=404)
        # A real icon repeated and cut to the size: its header comes first.
        icon_base64 = base64.b64encode(bytes(self.served("/icon-192.png"))).decode()
        for size, used in ((7, False), (ICON_CAP, True), (ICON_CAP + 1, False)):
            with self.subTest(size=size):
                self.knob("/icon-192.png", body_base64=icon_base64, body_size=size, times=1)
                icon = self.icon()
                self.assertEqual(icon is not None and len(icon), used and size)
                if used:
                    self.assertEqual(bytes(icon[:8]), b"\x89PNG\r\n\x1a\n")
        # The PNG signature with no image header after it is no icon.
        self.knob("/icon-192.png", body_base64=PNG_SIGNATURE, body_size=ICON_CAP, times=1)
        self.assertIsNone(self.icon())

    def test_a_redirect_is_not_followed(self):
        self.knob("/icon-192.png", status=301, redirect=testbed.app_origin(SLUG) + "/moved.png")
        expected = self.served("/icons/icon-192.png")
        since = self.mock.last_seq()
        self.assertEqual(self.icon(), expected)
        self.assertEqual(self.paths_since(since),
                         ["/icon-192.png", "/manifest.webmanifest", "/icons/icon-192.png"])

    def test_an_endless_body_ends_with_no_icon_and_bounded_memory(self):
        self.knob("/manifest.webmanifest", endless=True, json={"icons": []})
        self.knob("/icon-192.png", endless=True, body_base64=PNG_SIGNATURE)
        before = peak_memory_kib(self.shell.pid)
        self.assertIsNone(self.icon())
        self.assertLess(peak_memory_kib(self.shell.pid) - before, 32 * 1024)

    def test_a_connection_failure_is_the_clients_error_and_ends_the_fetch(self):
        self.knob("/icon-192.png", reset=True)
        since = self.mock.last_seq()
        text = self.refusal("app_icon", {"slug": SLUG})
        self.assertTrue(text)
        self.assertEqual(self.paths_since(since), ["/icon-192.png"])

    def test_commands_refuse_bad_input(self):
        self.assertEqual(self.refusal("app_icon", {"slug": "nowhere"}), "unknown app")
        self.assertEqual(self.refusal("app_icon", {"slug": "Bad"}), "not an app slug")
        icon = base64.b64encode(bytes(self.served("/icon-192.png"))).decode()
        self.assertIs(self.call("keep_icon", {"slug": SLUG, "png": icon}), False)
        # Base64 characters, but no PNG header in them.
        for png in ("iVBORw0KGgo+/==", "iVBOR-w0", "iVBOR_w0"):
            self.assertEqual(self.refusal("keep_icon", {"slug": SLUG, "png": png}),
                             "not a page the launcher opens outside itself")
        # Built in the page: a text this long does not pass through the inspector.
        self.assertEqual(self.shell.evaluate(
            "window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|keep_icon', "
            f"{{slug: '{SLUG}', png: 'A'.repeat({ICON_CAP + 1})}}).then(() => 'kept', e => e)",
            url=LAUNCHER_URL), "not a page the launcher opens outside itself")
        self.assertEqual(self.refusal("keep_icon", {"slug": "nowhere", "png": icon}),
                         "unknown app")


if __name__ == "__main__":
    unittest.main()
