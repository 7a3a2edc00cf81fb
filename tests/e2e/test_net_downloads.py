"""Downloads of an app window: a blob the page makes is staged, saved through the "Save file"
chooser (driven with real key presses) and its staging folder removed; saving over a file replaces
it whole; a file saved into the staging folder itself stays; a cancelled chooser keeps nothing; a
download that cannot be staged is cancelled with a warning; many broken downloads give one."""

import os
import tempfile
import time
import unittest

import testbed
from net_shell import SharedNetShellTest, app_host, app_page, require_testbed
from shell_harness import accessible_nodes, choose_path, press_in, wait_for
from patience import patient

APP = "notes"
PAYLOAD = bytes(range(256)) * 4


def setUpModule():
    require_testbed()


class DownloadTest(SharedNetShellTest):
    # The shell joins the session's accessibility bus, where the warning's texts can be read.
    extra_shell_env = {"NO_AT_BRIDGE": None}

    def setUp(self):
        self.page = app_page(APP)
        self.open_app(APP, "/downloads")
        self.shell.wait_for_window("Notes", mapped=True)
        self.known = {w.id for w in self.shell.windows()}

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
        choose_path(chooser, target)
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) == len(PAYLOAD),
                 message="the saved file")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        wait_for(lambda: self.staging_folders() == [], message="the staging folder to go")
        self.assertTrue(self.shell.evaluate("location.href", url=self.page).startswith(
            f"{testbed.app_origin(APP)}/downloads"))

    def save_as(self, target, replace=False):
        """Types the path into the open chooser and accepts it (and the replace question)."""
        chooser = self.chooser()
        choose_path(chooser, target)
        if replace:
            [question] = wait_for(lambda: [w for w in self.new_windows() if w.id != chooser.id],
                                  message="the replace question")
            press_in(question.id, "Return")

    def test_saving_over_a_file_replaces_it_whole(self):
        target_dir = tempfile.TemporaryDirectory()
        self.addCleanup(target_dir.cleanup)
        target = os.path.join(target_dir.name, "saved.bin")
        with open(target, "wb") as f:
            f.write(b"old" * 5000)
        self.start_blob_download()
        self.save_as(target, replace=True)
        wait_for(lambda: read_file(target) == PAYLOAD, message="the new file")
        wait_for(lambda: self.staging_folders() == [], message="the staging folder to go")
        # The copy went beside the file under a name of its own, which is gone with the rename.
        self.assertEqual(os.listdir(target_dir.name), ["saved.bin"])

    def test_a_file_saved_into_its_own_staging_folder_stays(self):
        self.start_blob_download()
        self.chooser()
        [folder] = self.staging_folders()
        folder = os.path.join(self.staging_root(), folder)
        [staged] = os.listdir(folder)
        target = os.path.join(folder, "kept-" + staged)
        self.save_as(target)
        wait_for(lambda: os.path.exists(target) and not os.path.exists(os.path.join(folder, staged)),
                 message="the saved file alone in the folder")
        time.sleep(1)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        # No longer a staging folder: no lock file makes it one that a start would remove.
        self.assertFalse(os.path.exists(folder + ".lock"))
        os.remove(target)
        os.rmdir(folder)

    def test_twenty_broken_downloads_give_one_warning(self):
        self.mock.add_knob(host=app_host(APP), path_prefix="/broken-", cut_short=True,
                           body_size=65536, headers={"content-disposition": "attachment"})
        since = self.mock.last_seq()
        # One after the other: a click on a download link that comes before the previous one
        # has its answer takes that one's place, so a loaded machine spaces them wider.
        spacing_ms = round(patient(0.15) * 1000)
        self.shell.evaluate(
            "(async () => { for (let i = 0; i < 20; i++) { const a = document.createElement('a'); "
            "a.href = '/broken-' + i; a.download = 'broken-' + i; a.click(); "
            f"await new Promise(r => setTimeout(r, {spacing_ms})); }} return true; }})()",
            url=self.page)
        wait_for(lambda: len([e for e in self.mock.requests(since=since)
                              if e["pathname"].startswith("/broken-")]) == 20,
                 message="the 20 requests")
        wait_for(self.new_windows, message="the warning")
        time.sleep(2)
        warnings = self.new_windows()
        self.assertEqual(len(warnings), 1, warnings)
        warning = warnings[0]
        wait_for(lambda: self.staging_folders() == [], message="the staging folders to go")
        press_in(warning.id, "Return")
        wait_for(lambda: self.new_windows() == [], message="the warning to close")
        # Once answered, the next failure warns again.
        self.shell.evaluate("(() => { const a = document.createElement('a'); "
                            "a.href = '/broken-again'; a.download = 'again'; a.click(); "
                            "return true; })()", url=self.page)
        [again] = wait_for(self.new_windows, message="a new warning")
        press_in(again.id, "Return")
        wait_for(lambda: self.new_windows() == [], message="the new warning to close")
        self.mock.clear_knobs()

    def test_a_cancelled_chooser_keeps_nothing_and_says_nothing(self):
        self.start_blob_download()
        chooser = self.chooser()
        self.assertEqual(len(self.staging_folders()), 1)
        press_in(chooser.id, "Escape")
        wait_for(lambda: self.shell.window("Save file") is None or
                 not self.shell.window("Save file").mapped, message="the chooser to close")
        wait_for(lambda: self.staging_folders() == [], message="the staging folder to go")
        time.sleep(1)
        self.assertEqual(self.new_windows(), [])

    def test_staging_that_cannot_be_made_warns_with_the_apps_name(self):
        root = self.staging_root()
        for n in range(1000):
            os.makedirs(os.path.join(root, f"{self.shell.pid}-{n}"), exist_ok=True)
        self.addCleanup(lambda: [os.rmdir(os.path.join(root, name))
                                 for name in self.staging_folders()])
        self.start_blob_download()
        [warning] = wait_for(self.new_windows, message="the warning dialog")
        self.assertIsNone(self.shell.window("Save file"))
        self.assertEqual(len(self.staging_folders()), 1000)
        # The texts are read through the accessibility bus of the test's session.
        wanted = {"The download did not finish", "Notes could not save the file. Try again."}
        wait_for(lambda: wanted <= set(dialog_texts(self.shell.pid)),
                 message="the warning's texts")
        press_in(warning.id, "Return")
        wait_for(lambda: self.new_windows() == [], message="the warning to close")


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def dialog_texts(pid):
    """The labels of the process's open windows as the accessibility bus shows them."""
    return [name for name, _ in accessible_nodes(pid, "label")]


if __name__ == "__main__":
    unittest.main()
