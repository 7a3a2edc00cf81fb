"""What the update cycle says when it has nothing to install: no newer version is silence, a
feed that cannot be read is one "updater: " line (its status when it answered, however long its
body), and a build that trusts no update key runs no cycle at all."""

import os
import time
import unittest

import update_fixtures as uf
from shell_harness import shell_binary, x_windows
from test_net_self_update import SelfUpdateTest
from testbed import DOWNLOAD_HOST
from update_fixtures import PACKAGE_NAME, UPDATE_FEED_PATH

# The first cycle starts 20 s after start; this leaves it time to have run and said anything.
FIRST_CYCLE_PASSED = 30


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class QuietCycles(SelfUpdateTest):
    def test_no_newer_version_gives_no_dialog_and_no_line(self):
        self.offer(uf.sign_package(self.package, "0.3.4", "Corvella-0.3.4-x86_64.AppImage"),
                   version="0.3.4")
        with self.shell() as shell:
            self.feed_requested()
            time.sleep(2)  # whatever the cycle does with the answer follows at once
            self.assertNotIn("updater:", shell.stderr())
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        self.assertEqual(self.downloads(), [UPDATE_FEED_PATH])

    def test_a_feed_that_cannot_be_read_gives_one_line(self):
        self.offer(uf.sign_package(self.package, "0.3.5", PACKAGE_NAME))
        self.mock.add_knob(host=DOWNLOAD_HOST, path=UPDATE_FEED_PATH, reset=True)
        with self.shell() as shell:
            line = self.one_line(shell)
            self.assertTrue(line.startswith("updater: ") and len(line) > len("updater: "), line)
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        # A refusal with a body longer than the feed's cap is refused for its status.
        self.mock.clear_knobs()
        self.mock.add_knob(host=DOWNLOAD_HOST, path=UPDATE_FEED_PATH, status=404, body_size=70000)
        with self.shell() as shell:
            self.assertEqual(self.one_line(shell),
                             f"updater: https://{DOWNLOAD_HOST}{UPDATE_FEED_PATH} answered "
                             "with the status 404")
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])


class NoUpdateKey(SelfUpdateTest):
    """The shipped build trusts no update key: even as an AppImage with a newer release on offer
    it asks nothing and says nothing."""

    binary = shell_binary()

    def test_no_cycle_runs_and_nothing_is_printed(self):
        self.offer(b"not a signature")
        with self.shell() as shell:
            shell.wait_for_web_process()
            time.sleep(FIRST_CYCLE_PASSED)
            self.assertNotIn("updater", shell.stderr())
            self.assertEqual(x_windows(pid=shell.pid, title="Update Corvella"), [])
        self.assertEqual(self.downloads(), [])


if __name__ == "__main__":
    unittest.main()
