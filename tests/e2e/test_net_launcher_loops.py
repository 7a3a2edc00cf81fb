"""The launcher's loops in the real binary against the stand-in of the maker's services: once
signed in, the launcher reports to the shell's reminders, fetches the schedules the API keeps and
hands them over, so that a reminder due at the next minute fires as a desktop notification on
the test session bus and a tap on it opens the app at the reminder's path; and a crash record
made by killing an app's web process reaches the analytics intake once, at the launcher's next
start, and is confirmed to the shell; and an app's foreground time is written as usage lines,
folded by the shell into a day's record, sent by the launcher and confirmed.

The first test walks the whole road with two shell starts on one data folder."""

import datetime
import json
import os
import signal
import time
import unittest

import testbed
from launcher_ui import LauncherUiTest
from net_shell import app_host
from notification_server import NotificationServer
from shell_harness import IDENTIFIER, LAUNCHER_TITLE, focus_window, wait_for

# A reminder fires at a whole minute; one closer than this is left for the following minute so
# that the launcher's hand-over never races the clock.
MARGIN_S = 15


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


def next_fire_minute(now):
    """The first whole minute at least MARGIN_S seconds after `now` (UTC)."""
    return (now + datetime.timedelta(seconds=MARGIN_S + 59)).replace(second=0, microsecond=0)


def usage_record_id(app, at, ms):
    """The id the shell gives a day's usage record: FNV-1a (64 bits) of the day's first line."""
    value = 14695981039346656037
    for byte in f"{app}|{at}|{ms}".encode():
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return f"{value:016x}"


def once_schedule(schedule_id, at, path, title, body=""):
    """A one-off reminder as the API keeps it."""
    return {"id": schedule_id, "active": True, "tz": "UTC",
            "payload": {"title": title, "body": body, "path": path, "locale": "en"},
            "rule": {"kind": "once", "at": at.strftime("%Y-%m-%dT%H:%M")}}


class LauncherLoopsTest(LauncherUiTest):
    def setUp(self):
        self.notifications = NotificationServer().start()
        self.addCleanup(self.notifications.stop)
        super().setUp()

    def kill_app_web_process(self, slug):
        """Opens the app and kills the web process that came with its window; answers the
        crash record the shell made of it."""
        before = set(self.shell.web_process_pids())
        self.open_app(slug)
        new = wait_for(lambda: set(self.shell.web_process_pids()) - before, 20,
                       message=f"the web process of {slug}")
        for pid in new:
            os.kill(pid, signal.SIGKILL)
        records = wait_for(lambda: [r for r in self.call("crash_records") if r.get("app") == slug],
                           20, message="the crash record")
        self.assertEqual(len(records), 1, records)
        return records[0]

    def test_reminders_reach_the_desktop_and_a_crash_reaches_analytics_once(self):
        fire = next_fire_minute(now_utc())
        self.mock.set_schedules([{"app": "hydrate", "schedules": [
            once_schedule("soon", fire, "/log?glass=1", "Time for a glass of water",
                          "Small sips count too."),
            # Yields no slot (the zone's name is matched with its case): nothing is shown.
            {"id": "broken", "tz": "utc", "payload": {"title": "Never shown"},
             "rule": {"kind": "once", "at": fire.strftime("%Y-%m-%dT%H:%M")}}]}])
        since = self.mock.last_seq()
        self.sign_in()

        # The reminders check: the schedules the API keeps go to the shell.
        fetched = self.mock.wait_for_request(host=testbed.API_HOST,
                                             path="/v1/me/shell-schedules", since=since,
                                             timeout=40)
        self.assertEqual((fetched["status"], fetched["auth"]["client_id"]),
                         (200, testbed.LAUNCHER_CLIENT_ID))

        self.wait_for_kept_catalog()
        crash = self.kill_app_web_process("notes")

        shown = self.notifications.wait_for(
            lambda n: n["summary"] == testbed.APPS["hydrate"]["name"],
            timeout=(fire - now_utc()).total_seconds() + 40)
        self.assertEqual(shown["body"], "Time for a glass of water\nSmall sips count too.")
        self.assertIn("default", shown["actions"])
        # The app's icon, fetched when the schedules were handed over, is on the notification.
        icon = os.path.join(self.shell_env["XDG_DATA_HOME"], IDENTIFIER,
                            "reminder-icons", "hydrate.png")
        self.assertEqual((shown["app_icon"], shown["hints"].get("image-path")),
                         (icon, "file://" + icon))
        self.assertGreaterEqual(time.time(), fire.timestamp(), "shown before its minute")
        since = self.mock.last_seq()
        self.notifications.tap(shown["id"])
        page = self.mock.wait_for_request(host=app_host("hydrate"), method="GET", since=since,
                                          predicate=lambda e: e["pathname"] == "/log")
        self.assertEqual((page["query"]["from"], page["query"]["glass"]), ("shell", "1"))
        self.shell.wait_for_window(testbed.APPS["hydrate"]["name"], mapped=True)
        self.assertEqual(len(self.notifications.notifications()), 1, "shown once")

        # Crash records are sent once per launcher start: the next start sends this one.
        self.assertEqual(self.mock.analytics(event="$exception"), [])
        self.restart_shell()
        sent = self.mock.wait_for_event(
            "$exception", timeout=60,
            predicate=lambda e: e["properties"].get("crash_id") == crash["id"])
        self.assertEqual(sent["properties"].get("$exception_level"), "fatal")
        self.assertEqual(sent["properties"].get("app"), "notes")
        wait_for(lambda: self.call("crash_records") == [], 20,
                 message="the record to be confirmed with crash_done")
        time.sleep(2)
        self.assertEqual(len(self.mock.analytics(event="$exception")), 1, "sent once")

    def usage_lines(self, app):
        path = os.path.join(self.shell_env["XDG_DATA_HOME"], IDENTIFIER, "usage.jsonl")
        try:
            with open(path, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f]
        except FileNotFoundError:
            return []
        return [line for line in lines if line["app"] == app]

    def test_foreground_time_is_folded_sent_and_confirmed(self):
        self.keep_mock_catalog()
        # The launcher's analytics is ready and ran its first round (hand-off, usage upload);
        # it runs the next on a focus change at least 10 s later.
        wait_for(self.launcher_handoff_given, 30, message="the launcher's first round")
        first_round = time.monotonic()
        launcher = self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        self.open_app("notes")
        notes = self.shell.wait_for_window(testbed.APPS["notes"]["name"], mapped=True)

        # A visit to the app is written when the focus leaves its window.
        focus_window(notes.id)
        time.sleep(2)
        focus_window(launcher.id)
        lines = wait_for(lambda: (lambda lines: lines if sum(line["ms"] for line in lines) >= 2000
                                  else None)(self.usage_lines("notes")), 10,
                         message="the app's usage lines")
        visits = sum(line["v"] for line in lines)
        self.assertGreaterEqual(visits, 1)

        # A second visit; the launcher's focus then starts its upload round.
        time.sleep(max(0.0, first_round + 11 - time.monotonic()))
        focus_window(notes.id)
        time.sleep(0.5)
        focus_window(launcher.id)
        sent = self.mock.wait_for_event(
            "app_time", timeout=30,
            predicate=lambda e: e["properties"].get("app") == "notes")
        properties = sent["properties"]
        self.assertEqual(properties["usage_id"],
                         usage_record_id("notes", lines[0]["at"], lines[0]["ms"]))
        self.assertGreater(properties["visits"], visits)
        self.assertGreaterEqual(properties["seconds"], 2)
        # Confirmed with usage_done: the app's record is no longer handed out.
        wait_for(lambda: not any(r.get("app") == "notes" for r in self.call("usage_records")), 20,
                 message="the record to be confirmed")
        self.assertEqual(self.usage_lines("notes"), [])


if __name__ == "__main__":
    unittest.main()
