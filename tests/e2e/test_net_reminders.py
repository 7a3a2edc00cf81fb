"""Reminders the shell keeps by itself, in the real binary against the stand-in of the maker's
services: the icons of the apps whose schedules the store file holds are fetched at start from
each app's own origin, each stored once as the PNG it was, with no redirect followed and no
oversized or foreign body kept; and a daily reminder on a day the clocks went forward fires
once, at its local time read with the new offset, in a zone whose file leaves that change to the
rule it closes with."""

import base64
import datetime
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import testbed
from net_shell import NetShellTest, app_host, require_testbed
from notification_server import NotificationServer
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


WEEKDAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
# Time left between handing the schedule over and its occurrence.
LEAD_S = 20


def on_day(day):
    """The ON field of a zone rule that names this day in its year and a day like it in every
    other year (the week of the month and the weekday), as a zone file's closing rule can."""
    weekday = WEEKDAYS[day.weekday()]
    if day.day > 28:
        return f"last{weekday}"
    return f"{weekday}>={(day.day - 1) // 7 * 7 + 1}"


def offset_text(seconds):
    sign = "-" if seconds < 0 else ""
    seconds = abs(seconds)
    return f"{sign}{seconds // 3600}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def zone_with_clock_change(name, fire):
    """Zone source of a zone whose clocks go forward an hour at 02:00 on the local day of `fire`,
    where `fire` (a whole UTC second) reads 09:00 with the new offset."""
    utc = fire.replace(tzinfo=None)
    # The offset that makes the instant 09:00 local, kept within a day's width of UTC.
    summer = (utc.replace(hour=9, minute=0, second=0) - utc) % datetime.timedelta(days=1)
    if summer >= datetime.timedelta(hours=12):
        summer -= datetime.timedelta(days=1)
    day = (utc + summer).date()
    autumn = datetime.date(day.year + (day.month > 6), (day.month + 5) % 12 + 1, 1)
    standard = int(summer.total_seconds()) - 3600
    return "\n".join([
        f"Rule\tShift\t{day.year - 1}\tmax\t-\t{day:%b}\t{on_day(day)}\t2:00\t1:00\tD",
        f"Rule\tShift\t{day.year - 1}\tmax\t-\t{autumn:%b}\t{on_day(autumn)}\t2:00\t0\tS",
        f"Zone\t{name}\t{offset_text(standard)}\tShift\tX%sT", ""])


class ClockChangeDayTest(NetShellTest):
    keep_catalog = False
    # A name of the zone table no other part of the shell loads before the schedule names it.
    ZONE = "America/Cayman"

    def setUp(self):
        self.notifications = NotificationServer().start()
        self.addCleanup(self.notifications.stop)
        zones = tempfile.TemporaryDirectory()
        self.addCleanup(zones.cleanup)
        self.zones = zones.name
        # The shell reads zone files from this folder alone; it stays empty until the schedule
        # is handed over, when the zone's file is made around the time of that moment.
        self.extra_shell_env = {"TZDIR": self.zones}
        super().setUp()

    def compile_zone(self, fire):
        source = os.path.join(self.zones, "source.zi")
        with open(source, "w", encoding="utf-8") as f:
            f.write(zone_with_clock_change(self.ZONE, fire))
        zic = shutil.which("zic") or "/usr/sbin/zic"
        subprocess.run([zic, "-b", "slim", "-d", self.zones, source], check=True)

    def test_a_daily_reminder_fires_once_at_its_local_time_after_the_change(self):
        self.take_over_reminder_reports()
        report = {"signedIn": True, "wanted": True, "permission": "granted", "answered": False,
                  "user": "alice"}
        self.report_reminders(report)
        fire = datetime.datetime.fromtimestamp(int(time.time()) + LEAD_S, datetime.timezone.utc)
        self.compile_zone(fire)
        schedule = {"id": "s1", "tz": self.ZONE, "payload": {"title": "Stretch"},
                    "rule": {"kind": "daily", "times": ["09:00"]}}
        self.assertEqual(self.call("reminders_replace", {"apps": [
            {"app": "notes", "schedules": [schedule]}]}), 1)
        self.assertEqual(self.report_reminders(report)["next"],
                         fire.strftime("%Y-%m-%dT%H:%M:%SZ"))

        shown = self.notifications.wait_for(lambda n: n["body"] == "Stretch",
                                            timeout=LEAD_S + 30)
        self.assertGreaterEqual(time.time(), fire.timestamp(), "shown before its time")
        time.sleep(2)  # a second showing of the same occurrence would come now
        self.assertEqual([n["id"] for n in self.notifications.notifications()], [shown["id"]])


if __name__ == "__main__":
    unittest.main()
