"""Reminders the shell keeps by itself, in the real binary against the stand-in of the maker's
services: the icons of the apps whose schedules the store file holds are fetched at start from
each app's own origin, each stored once as the PNG it was, with no redirect followed and no
oversized or foreign body kept."""

import base64
import json
import os
import tempfile
import time
import unittest

import testbed
from net_shell import app_host, require_testbed
from shell_harness import IDENTIFIER, LAUNCHER_URL, Shell, wait_for

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
LARGEST_ICON = 524288


def once_schedule(schedule_id):
    return {"id": schedule_id, "tz": "UTC", "payload": {"title": "Later"},
            "rule": {"kind": "once", "at": "2099-01-01T09:00"}}


class ReminderIconsTest(unittest.TestCase):
    def setUp(self):
        require_testbed()
        self.mock = testbed.Mock()
        self.mock.reset()
        folders = tempfile.TemporaryDirectory()
        self.addCleanup(folders.cleanup)
        self.data = os.path.join(folders.name, "data", IDENTIFIER)
        self.env = {"XDG_DATA_HOME": folders.name + "/data",
                    "XDG_CACHE_HOME": folders.name + "/cache"}

    def icon_file(self, slug):
        return os.path.join(self.data, "reminder-icons", f"{slug}.png")

    def serve_icon(self, slug, **knob):
        self.mock.add_knob(host=app_host(slug), path="/icon-192.png", **knob)

    def store_schedules(self, slugs):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "reminders.json"), "w", encoding="utf-8") as f:
            json.dump({"apps": {slug: [once_schedule("s1")] for slug in slugs}}, f)

    def test_icons_of_stored_schedules_are_fetched_once_and_checked(self):
        signature = base64.b64encode(PNG_SIGNATURE).decode()
        icon = testbed.https_get(testbed.app_origin("hydrate") + "/icon-192.png").body
        # What each app's origin answers, and whether its answer is kept as the icon.
        kept = {"hydrate": True, "plants": True, "notes": False, "habits": False,
                "budget": False, "recipes": False, "journal": False}
        # A real icon drawn out to the largest size kept, served as something else.
        self.serve_icon("plants", body_base64=base64.b64encode(icon).decode(),
                        body_size=LARGEST_ICON, content_type="text/plain")
        self.serve_icon("notes", status=301,
                        redirect=testbed.app_origin("hydrate") + "/icon-192.png")
        self.serve_icon("habits", body_base64=signature, body_size=LARGEST_ICON + 1)
        self.serve_icon("budget", body_base64=base64.b64encode(PNG_SIGNATURE[:7]).decode())
        self.serve_icon("recipes", body_base64=base64.b64encode(b"\xff\xd8\xff\xe0" + b"x" * 96)
                        .decode(), content_type="image/png")
        self.serve_icon("journal", status=404)
        # A key that is not a slug names no origin to fetch from; the icon folder is not there
        # yet and the first download makes it.
        self.store_schedules([*kept, "Not-A-Slug"])
        since = self.mock.last_seq()

        with Shell(env=self.env) as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            for slug in kept:
                self.mock.wait_for_request(host=app_host(slug), path="/icon-192.png",
                                           since=since, timeout=30)
            wait_for(lambda: os.path.isfile(self.icon_file("hydrate")) and
                     os.path.isfile(self.icon_file("plants")), 20,
                     message="the icons to be stored")
            time.sleep(1)  # any late write of a refused icon would show now
            self.assertEqual(len(self.mock.requests(host=app_host("hydrate"),
                                                    path="/icon-192.png", since=since)), 1,
                             "the redirect was followed")

        self.assertEqual({slug: os.path.isfile(self.icon_file(slug)) for slug in kept}, kept)
        with open(self.icon_file("hydrate"), "rb") as f:
            self.assertEqual(f.read(), icon)
        self.assertEqual(os.path.getsize(self.icon_file("plants")), LARGEST_ICON)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.icon_file("hydrate")))),
                         ["hydrate.png", "plants.png"])


if __name__ == "__main__":
    unittest.main()
