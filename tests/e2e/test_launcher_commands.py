"""The launcher page's own commands, answered through the real command channel."""

import json
import subprocess
import tempfile
import unittest

from shell_harness import LAUNCHER_URL, Shell, shell_binary, child_environment


def invoke(command, args=None):
    return (f"window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|{command}', "
            f"{json.dumps(args or {})})")


class LauncherCommandsTest(unittest.TestCase):
    def setUp(self):
        # Each test starts as a first start: a data folder of its own.
        data = tempfile.TemporaryDirectory()
        self.addCleanup(data.cleanup)
        self.env = {"XDG_DATA_HOME": data.name}
        self.shell = Shell(env=self.env).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL)

    def call(self, command, args=None):
        return self.shell.evaluate(invoke(command, args), url=LAUNCHER_URL)

    def test_shell_info_describes_this_shell_in_member_order(self):
        info = self.shell.evaluate(f"{invoke('shell_info')}.then(i => JSON.stringify(i))",
                                   url=LAUNCHER_URL)
        self.assertEqual(
            info, '{"platform":"linux","version":"0.3.4","store":"direct","fresh":true,'
                  '"clearsDevice":true,"toolSession":true,"builder":false}')

    def test_list_apps_is_empty_without_app_windows(self):
        self.assertEqual(self.call("list_apps"), [])

    def test_a_missed_open_link_reaches_the_launcher_once(self):
        kept = self.call("catalog_keep", {"answer": {
            "status": 200, "etag": None, "cacheControl": None, "body": '{"entries":[]}'}})
        self.assertEqual(kept, {"changed": True, "dropped": 0})
        self.shell.evaluate(
            "window.__missed = []; window.addEventListener('corvella:launcher-tab', "
            "e => window.__missed.push(e.detail)); true", url=LAUNCHER_URL)
        second = subprocess.run([shell_binary(), "corvella://open/ghost"],
                                env=child_environment(self.env), timeout=30)
        self.assertEqual(second.returncode, 0)
        self.shell.wait_for_script("window.__missed.length === 1", url=LAUNCHER_URL)
        self.assertEqual(self.shell.evaluate("window.__missed", url=LAUNCHER_URL), ["missed"])
        self.assertEqual(self.call("take_missed_link"), "ghost")
        self.assertIsNone(self.call("take_missed_link"))


if __name__ == "__main__":
    unittest.main()
