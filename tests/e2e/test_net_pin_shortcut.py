"""pin_shortcut against the stand-in services: the app's own icon is fetched from its origin (the
fixed path, then its manifest's icon) and kept only when it is a PNG within the caps; otherwise
the built-in icon is written."""

import base64
import unittest

import testbed
from net_shell import DesktopHomeTest, require_testbed

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def setUpModule():
    require_testbed()


class PinShortcutIconTest(DesktopHomeTest):
    def builtin_icon(self):
        return self.pinned_icon("converter")  # a web app: no fetch, always the built-in icon

    def test_the_apps_own_icon_is_kept(self):
        served = testbed.https_get(testbed.app_origin("weather") + "/icon-192.png").body
        self.assertTrue(served.startswith(PNG_SIGNATURE))
        self.assertEqual(self.pinned_icon("weather"), served)
        self.assertNotEqual(self.builtin_icon(), served)

    def test_the_manifests_icon_is_taken_when_the_fixed_path_has_none(self):
        # The same road as the window icon and app_icon: the fixed path, then the manifest.
        self.mock.add_knob(host="weather.corvella.page", path="/icon-192.png", status=404)
        listed = testbed.https_get(testbed.app_origin("weather") + "/icons/icon-192.png").body
        self.assertTrue(listed.startswith(PNG_SIGNATURE))
        self.assertEqual(self.pinned_icon("weather"), listed)

    def test_answers_outside_the_caps_give_the_built_in_icon(self):
        builtin = self.builtin_icon()
        self.assertTrue(builtin.startswith(PNG_SIGNATURE))
        self.mock.add_knob(host="weather.corvella.page", path="/manifest.webmanifest", status=404)
        served = testbed.https_get(testbed.app_origin("weather") + "/icon-192.png").body
        signature = base64.b64encode(PNG_SIGNATURE[:7]).decode()
        for knob in ({"body_base64": signature},
                     {"body_base64": base64.b64encode(served).decode(), "body_size": 524289},
                     {"body_base64": base64.b64encode(PNG_SIGNATURE).decode(),
                      "body_size": 4096},
                     {"body": "GIF89a not a png"},
                     {"png": {"width": 1025, "height": 16}},
                     {"status": 404}):
            with self.subTest(knob=knob):
                knob_id = self.mock.add_knob(host="weather.corvella.page", path="/icon-192.png",
                                             **knob)
                self.assertEqual(self.pinned_icon("weather"), builtin)
                self.mock.remove_knob(knob_id)


if __name__ == "__main__":
    unittest.main()
