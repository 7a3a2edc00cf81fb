"""The launcher window: where it opens, how small it may get, and that its page paints."""

import unittest

from shell_harness import (LAUNCHER_TITLE, LAUNCHER_URL, Shell, colour_count, resize_x_window,
                           wait_for, x_connection, x_windows)

SIZE = (960, 700)
MIN_SIZE = (360, 480)


def screen_size():
    screen = x_connection().screen()
    return screen.width_in_pixels, screen.height_in_pixels


class LauncherWindowTest(unittest.TestCase):
    def setUp(self):
        self.shell = Shell().start()
        self.addCleanup(self.shell.stop)
        self.window = self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)

    def test_opens_centred_at_its_size(self):
        window = self.window
        self.assertEqual((window.width, window.height), SIZE)
        screen_width, screen_height = screen_size()
        # Without a window manager the window sits exactly where the shell put it.
        self.assertEqual((window.x, window.y),
                         ((screen_width - SIZE[0]) // 2, (screen_height - SIZE[1]) // 2))
        # One window the person sees. A window the toolkit makes for its own use (1x1, not
        # mapped) may carry the application's name as its title: it is no second launcher, so
        # only mapped windows count.
        windows = [w for w in x_windows(pid=self.shell.pid, title=LAUNCHER_TITLE) if w.mapped]
        self.assertEqual(len(windows), 1, x_windows(pid=self.shell.pid, title=LAUNCHER_TITLE))

    def test_cannot_be_made_smaller_than_its_minimum(self):
        self.assertEqual(self.window.min_size, MIN_SIZE)
        # Forcing a smaller size past the hints (no window manager here enforces them): the
        # server takes it at once, and the shell then grows back to at least its minimum.
        resize_x_window(self.window.id, 200, 150)
        wait_for(lambda: (w := self.shell.window(LAUNCHER_TITLE)) and
                 w.width >= MIN_SIZE[0] and w.height >= MIN_SIZE[1],
                 message="the window to return to at least its minimum size")

    def test_page_paints(self):
        self.shell.wait_for_load(url=LAUNCHER_URL)
        # A page with content shows more than one colour; the bare window background does not.
        window = self.shell.window(LAUNCHER_TITLE)
        wait_for(lambda: colour_count(self.shell.screenshot(window)) > 1,
                 message="more than one colour in the launcher window")


if __name__ == "__main__":
    unittest.main()
