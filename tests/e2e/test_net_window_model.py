"""Closing the launcher while other windows are open hides it; the shell ends when the last
other window goes while the launcher is hidden."""

import unittest

from net_shell import NetShellTest, send_close_request
from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, wait_for


class WindowModelTest(NetShellTest):
    def launcher_window(self):
        return self.shell.window(LAUNCHER_TITLE)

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


if __name__ == "__main__":
    unittest.main()
