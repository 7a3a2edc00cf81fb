"""Clearing the device in the real shell: after an account was deleted, what the web views kept
is gone while every file of the shell itself stays byte for byte."""

import hashlib
import os
import time
import unittest

import testbed
from net_shell import NetShellTest, require_testbed

SLUG = "notes"
TOOL = "converter"
TOOL_PAGE = f"{testbed.SITE_ORIGIN}/{TOOL}"


def setUpModule():
    require_testbed()


class ClearDeviceTest(NetShellTest):
    def shell_files(self):
        """Every file of the shell's data folder but the web engine's own, with its digest. The
        usage log is left out: closing windows ends foreground stretches, which it records."""
        data_home = self.shell_env["XDG_DATA_HOME"]
        files = {}
        for root, dirs, names in os.walk(data_home):
            dirs[:] = [d for d in dirs if d != "webview"]
            for name in names:
                if name.startswith("usage."):
                    continue
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, data_home)] = hashlib.sha256(f.read()).hexdigest()
        return files

    @staticmethod
    def kept(files):
        """The files to hold byte for byte. The hand-off only has to stay: when the tool window
        closes, the launcher's window comes back, and the launcher hands the shell a fresh value
        of its own when its last one is ten seconds old, which on a busy machine it may be."""
        return {path: "kept" if os.path.basename(path) == "handoff" else digest
                for path, digest in files.items()}

    def page_keeps(self):
        return self.evaluate(SLUG, "[localStorage.getItem('kept'), document.cookie]")

    def test_web_data_goes_and_shell_files_stay(self):
        self.assertIsNone(self.call("app_account", {"user": "alice_1"}))
        self.set_test_handoff()
        self.open_app(SLUG)
        self.evaluate(SLUG, "localStorage.setItem('kept', 'yes'); "
                            "document.cookie = 'crumb=1; Secure; Max-Age=86400; Path=/'; true")
        self.assertEqual(self.page_keeps(), ["yes", "crumb=1"])
        self.call("open_tool", {"slug": TOOL})
        self.shell.wait_for_load(url=TOOL_PAGE)
        before = self.shell_files()
        self.assertIn("app-account", {os.path.basename(p) for p in before})

        started = time.monotonic()
        self.assertIsNone(self.call("clear_device", timeout=30))
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertEqual(self.call("list_apps"), [])
        self.wait_window_gone("Converter")
        self.assertEqual(self.kept(self.shell_files()), self.kept(before))

        self.open_app(SLUG)
        self.assertEqual(self.page_keeps(), [None, ""])
        self.restart_shell()
        self.open_app(SLUG)
        self.assertEqual(self.page_keeps(), [None, ""])


if __name__ == "__main__":
    unittest.main()
