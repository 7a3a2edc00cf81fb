"""Downloads of an app window: a blob the page makes is staged, saved through the "Save file"
chooser (driven with real key presses) and its staging folder removed; a cancelled chooser keeps
nothing; a download that cannot be staged is cancelled with a warning."""

import json
import os
import subprocess
import tempfile
import time
import unittest

import testbed
from net_shell import SharedNetShellTest, app_page, require_testbed
from shell_harness import accessible_nodes, wait_for

APP = "notes"
IDENTIFIER = "app.corvella.shell"
PAYLOAD = bytes(range(256)) * 4


def setUpModule():
    require_testbed()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


class DownloadTest(SharedNetShellTest):
    # The shell joins the session's accessibility bus, where the warning's texts can be read.
    extra_shell_env = {"NO_AT_BRIDGE": None}

    def setUp(self):
        self.page = app_page(APP)
        self.open_app(APP, "/downloads")
        self.shell.wait_for_window("Notes", mapped=True)
        self.known = {w.id for w in self.shell.windows()}

    def staging_root(self):
        return os.path.join(self.shell_env["XDG_CACHE_HOME"], IDENTIFIER, "downloads")

    def staged(self):
        root = self.staging_root()
        return sorted(os.listdir(root)) if os.path.isdir(root) else []

    def start_blob_download(self):
        """The page navigates its main frame to a blob of its own origin."""
        self.shell.evaluate(
            "(() => { const bytes = new Uint8Array(1024).map((_, i) => i % 256); "
            "location.href = URL.createObjectURL(new Blob([bytes], "
            "{type: 'application/octet-stream'})); return true; })()", url=self.page)

    def new_windows(self):
        return [w for w in self.shell.windows() if w.id not in self.known and w.mapped]

    def chooser(self):
        return self.shell.wait_for_window("Save file", mapped=True)

    def test_a_blob_is_saved_where_the_person_chooses(self):
        target_dir = tempfile.TemporaryDirectory()
        self.addCleanup(target_dir.cleanup)
        target = os.path.join(target_dir.name, "saved.bin")
        self.start_blob_download()
        chooser = self.chooser()
        xdotool("windowfocus", "--sync", str(chooser.id))
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", "20", target)
        xdotool("key", "Return")
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) == len(PAYLOAD),
                 message="the saved file")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        wait_for(lambda: self.staged() == [], message="the staging folder to go")
        self.assertTrue(self.shell.evaluate("location.href", url=self.page).startswith(
            f"{testbed.app_origin(APP)}/downloads"))

    def test_a_cancelled_chooser_keeps_nothing_and_says_nothing(self):
        self.start_blob_download()
        chooser = self.chooser()
        self.assertEqual(len(self.staged()), 1)
        xdotool("windowfocus", "--sync", str(chooser.id))
        xdotool("key", "Escape")
        wait_for(lambda: self.shell.window("Save file") is None or
                 not self.shell.window("Save file").mapped, message="the chooser to close")
        wait_for(lambda: self.staged() == [], message="the staging folder to go")
        time.sleep(1)
        self.assertEqual(self.new_windows(), [])

    def test_staging_that_cannot_be_made_warns_with_the_apps_name(self):
        root = self.staging_root()
        for n in range(1000):
            os.makedirs(os.path.join(root, f"{self.shell.pid}-{n}"), exist_ok=True)
        self.addCleanup(lambda: [os.rmdir(os.path.join(root, name)) for name in os.listdir(root)])
        self.start_blob_download()
        [warning] = wait_for(self.new_windows, message="the warning dialog")
        self.assertIsNone(self.shell.window("Save file"))
        self.assertEqual(len(self.staged()), 1000)
        # The texts are read through the accessibility bus of the test's session.
        wanted = {"The download did not finish", "Notes could not save the file. Try again."}
        wait_for(lambda: wanted <= set(dialog_texts(self.shell.pid)),
                 message="the warning's texts")
        xdotool("windowfocus", "--sync", str(warning.id))
        xdotool("key", "Return")
        wait_for(lambda: self.new_windows() == [], message="the warning to close")


def dialog_texts(pid):
    """The labels of the process's open windows as the accessibility bus shows them."""
    return [name for name, _ in accessible_nodes(pid, "label")]


if __name__ == "__main__":
    unittest.main()
