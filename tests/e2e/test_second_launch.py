"""A second launch hands over to the running shell, which shows its launcher window."""

import unittest

from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, Shell, run_once


class SecondLaunchTest(unittest.TestCase):
    def test_second_launch_exits_and_shows_the_launcher(self):
        with Shell("--background") as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            self.assertFalse(shell.wait_for_window(LAUNCHER_TITLE).mapped)

            second = run_once()
            self.assertEqual(second.returncode, 0, second.stderr)

            shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
            self.assertIsNone(shell.returncode, "the running shell must keep running")
            # The hand-over opened no second launcher window.
            self.assertEqual(len(shell.windows(LAUNCHER_TITLE)), 1)

    def test_a_second_launch_without_a_display_hands_its_link_over(self):
        # A link opened from a terminal or a service: no display, but a running shell.
        with Shell() as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            shell.wait_for_signed_out_launcher()
            link = "corvella://auth/callback?code=c&state=s"
            second = run_once([link], env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assertEqual(shell.take_auth_callback(), link)


if __name__ == "__main__":
    unittest.main()
