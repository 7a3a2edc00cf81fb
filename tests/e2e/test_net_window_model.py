"""Closing the launcher while other windows are open hides it; the shell ends when the last
other window goes while the launcher is hidden, unless the launcher came back since, the shell
was started in the background, or the tray and reminders keep it running."""

import time
import unittest

import testbed
from net_shell import NetShellTest, send_close_request
from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, run_once, wait_for

# Long enough for an exit that was wrongly asked for to have happened.
SETTLE_S = 2


def daily_schedule(schedule_id, time_of_day):
    return {"id": schedule_id, "tz": "UTC", "payload": {"title": "Stretch"},
            "rule": {"kind": "daily", "times": [time_of_day]}}


class WindowModelCase(NetShellTest):
    def launcher_window(self):
        return self.shell.window(LAUNCHER_TITLE)

    def close_app_window(self, slug):
        """Closes the app's window as its close button does, and waits until it is gone."""
        title = testbed.APPS[slug]["name"]
        send_close_request(self.shell.wait_for_window(title, mapped=True).id)
        self.wait_window_gone(title)

    def assert_keeps_running(self):
        time.sleep(SETTLE_S)
        self.assertIsNone(self.shell.returncode, self.shell.stderr())


class WindowModelTest(WindowModelCase):
    def test_closing_the_launcher_hides_it_until_the_last_app_window_goes(self):
        self.open_app("notes")
        self.open_app("weather")
        send_close_request(self.launcher_window().id)
        wait_for(lambda: not self.launcher_window().mapped, message="the launcher to hide")
        self.assertIsNone(self.shell.returncode)

        self.assertIsNone(self.call("close_app", {"slug": "notes"}))
        self.assertIsNone(self.shell.returncode, "one app window is still open")
        # The shell ends as the window goes, so even the inspector's reply may never come back.
        try:
            self.shell.evaluate(
                "window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|close_app', "
                "{slug: 'weather'}); true", url=LAUNCHER_URL, await_promise=False)
        except Exception:  # noqa: BLE001 - the connection ends with the process
            pass
        self.assertEqual(self.shell.wait_exit(), 0)

    def test_closing_the_only_window_ends_the_shell(self):
        send_close_request(self.launcher_window().id)
        self.assertEqual(self.shell.wait_exit(), 0)

    def test_the_launcher_shown_again_is_no_longer_hidden(self):
        self.open_app("notes")
        send_close_request(self.launcher_window().id)
        wait_for(lambda: not self.launcher_window().mapped, message="the launcher to hide")
        # A second launch shows the launcher and gives it the focus.
        self.assertEqual(run_once().returncode, 0)
        self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        self.close_app_window("notes")
        self.assert_keeps_running()
        self.assertTrue(self.launcher_window().mapped)

    def test_the_tray_and_held_reminders_keep_the_shell_running(self):
        self.take_over_reminder_reports()
        self.report_reminders({"signedIn": True, "wanted": True, "permission": "granted",
                               "answered": False, "user": "alice"})
        stored = self.call("reminders_replace", {"apps": [
            {"app": "notes", "schedules": [daily_schedule("s1", "09:00")]}]})
        self.assertEqual(stored, 1)
        # The launcher alone: closing it hides it, the shell stays for the reminders.
        send_close_request(self.launcher_window().id)
        wait_for(lambda: not self.launcher_window().mapped, message="the launcher to hide")
        self.assert_keeps_running()
        # The last app window going does not end it either.
        self.open_app("notes")
        self.close_app_window("notes")
        self.assert_keeps_running()


class BackgroundWindowModelTest(WindowModelCase):
    shell_args = ("--background",)

    def test_started_in_the_background_the_last_app_window_leaves_the_shell_running(self):
        self.open_app("notes")
        self.close_app_window("notes")
        self.assert_keeps_running()
        self.assertFalse(self.launcher_window().mapped)


if __name__ == "__main__":
    unittest.main()
