"""Which command lines keep the launcher window hidden at start."""

import unittest

from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, Shell


class BackgroundStartTest(unittest.TestCase):
    def start(self, *args):
        shell = Shell(*args).start()
        self.addCleanup(shell.stop)
        # The window exists (realised) either way once the page has loaded in it.
        shell.wait_for_load(url=LAUNCHER_URL)
        return shell

    def test_background_flag_keeps_the_window_hidden(self):
        for args in (["--background"], ["foo", "--background"]):
            with self.subTest(args=args):
                shell = self.start(*args)
                window = shell.wait_for_window(LAUNCHER_TITLE)
                self.assertFalse(window.mapped, window)
                shell.stop()

    def test_other_spellings_show_the_window(self):
        for args in ([], ["--Background"], ["--background=1"]):
            with self.subTest(args=args):
                shell = self.start(*args)
                shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
                shell.stop()


if __name__ == "__main__":
    unittest.main()
