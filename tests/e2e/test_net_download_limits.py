"""Downloads that do not end by themselves, against the real shell: an endless body from the app's
own origin stops at its staging cap (the free space of a small file system less the margin the
shell keeps, when the download begins) with one warning, not before it; downloads a page's script
starts together share that room, so the margin holds and those that would take it are stopped with
the warning; a short download beside a slow one, of announced length or endless, still runs; a
download that takes its time shows a progress window whose "Cancel" (a real key press) stops it;
closing the window stops its downloads; what a killed shell staged is gone at the next start,
exactly what no running shell owns; and saving over a file, the shell killed in the middle of the
copy, leaves the old file whole and nothing beside it, while a file of the person's that merely
looks like the shell's temporary file survives the next start."""

import fcntl
import os
import signal
import subprocess
import tempfile
import time
import unittest

from net_shell import DesktopHomeTest, NetShellTest, app_host, app_page, require_testbed, send_close_request
from shell_harness import choose_path, focus_window, press_in, wait_for, xdotool

APP = "notes"
HOST = app_host(APP)
MARGIN = 256 << 20  # what the shell leaves free on the cache folder's file system
ATTACHMENT = {"content-disposition": "attachment; filename=endless.bin"}
# What a download may have written past its cap, or into the margin, before the web engine has
# stopped it. The shell stops a download while the bytes it may still write fit above the margin,
# but it sees them only as the engine reports them: the engine's file runs ahead of its reports
# while the shell's main loop is busy, and the engine stops a moment after it is told to.
IN_FLIGHT = 1 << 20
# What the shell keeps free above the margin for a download of unknown length: the bytes it may
# write before the shell sees them.
KEPT_IN_FLIGHT = 512 << 10


def setUpModule():
    require_testbed()


class DownloadLimitTest(NetShellTest):
    def setUp(self):
        super().setUp()
        self.open_app(APP, "/downloads")
        self.shell.wait_for_window("Notes", mapped=True)
        self.known = {w.id for w in self.shell.windows()}

    def staged_bytes(self):
        total = 0
        for folder in self.staging_folders():
            for name in os.listdir(os.path.join(self.staging_root(), folder)):
                total += os.path.getsize(os.path.join(self.staging_root(), folder, name))
        return total

    def new_windows(self, title=None):
        return [w for w in self.shell.windows(title) if w.id not in self.known and w.mapped]

    def warnings(self):
        """New windows other than a progress window, which a download still running after a
        second shows, before its warning."""
        return [w for w in self.new_windows() if w.title != "Downloading"]

    def serve_endless(self, path="/endless.bin", **pace):
        self.mock.add_knob(host=HOST, path=path, endless=True, headers=ATTACHMENT, **pace)

    def start_download(self, path="/endless.bin"):
        since = self.mock.last_seq()
        self.shell.evaluate(f"location.href = {path!r}; true", url=app_page(APP))
        return since

    def wait_connection_dropped(self, path, since):
        self.mock.wait_for_request(host=HOST, path=path, since=since,
                                   predicate=lambda e: e["status"] == "dropped")

    def assert_quiet(self):
        """No chooser, warning or progress window came up."""
        time.sleep(1)
        self.assertEqual(self.new_windows(), [])


class SmallCacheTest(DownloadLimitTest):
    CAP = 24 << 20
    # Bytes more on the small file system, held by a file of the test's (held_room) until the
    # test removes it.
    HELD = 0

    def small_folder(self):
        """Where the small file system goes: the cache folder."""
        return self.shell_env["XDG_CACHE_HOME"]

    def start_shell(self):
        # A file system with the margin and CAP free: a download's cap is what is left.
        folder = self.small_folder()
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o",
                        f"size={MARGIN + self.CAP + self.HELD},mode=0700", "tmpfs", folder],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", folder], check=False)
        if self.HELD:
            # Not named as a staging folder or its lock: the sweep at the start leaves it alone.
            self.held_room = os.path.join(folder, "held-by-the-test")
            with open(self.held_room, "wb") as f:
                f.write(b"h" * self.HELD)
        # The least free space seen on the small file system since it was made (watching).
        self.least_free = self.free_cache_bytes()
        super().start_shell()

    def free_cache_bytes(self):
        info = os.statvfs(self.small_folder())
        return info.f_bavail * info.f_frsize

    def watching(self, check):
        """check, noting the free space each time it is asked (least_free): a wait on it samples
        the free space as often as it looks, while the downloads run, not only once they are
        gone with their bytes."""
        def look():
            self.least_free = min(self.least_free, self.free_cache_bytes())
            return check()
        return look

    def click_download(self, path, name):
        """The page's own script starts a download, as a link with a download name."""
        self.shell.evaluate(
            f"(() => {{ const a = document.createElement('a'); a.href = {path!r}; "
            f"a.download = {name!r}; a.click(); return true; }})()", url=app_page(APP))


class SharedRoomTest(SmallCacheTest):

    def test_downloads_a_page_starts_together_share_the_room(self):
        """Six downloads, started one after the other by the page's own script while the first
        still runs."""
        self.mock.add_knob(host=HOST, path_prefix="/endless-", endless=True, headers=ATTACHMENT,
                           bytes_per_second=4 << 20)
        since = self.mock.last_seq()

        def asked():
            return [e for e in self.mock.requests(host=HOST, since=since)
                    if e["pathname"].startswith("/endless-")]
        # Each click waits for the previous one's request: an earlier one not yet answered
        # would give way to it.
        for i in range(6):
            self.click_download(f"/endless-{i}", f"endless-{i}")
            wait_for(self.watching(lambda: len(asked()) > i), interval=0.01,
                     message=f"request {i}")
        # They run side by side until the room is gone, and each is stopped as its bytes would
        # take the margin.
        wait_for(self.watching(lambda: all(e["status"] == "dropped" for e in asked())), timeout=30,
                 interval=0.01, message="the six downloads to be stopped")
        [warning] = wait_for(
            self.watching(lambda: self.staging_folders() == [] and self.warnings()),
            interval=0.01, message="the staging to go and the one warning")
        # The margin held, less what the engine wrote ahead of the reports the shell stops on.
        self.assertGreaterEqual(self.least_free, MARGIN - IN_FLIGHT)
        self.assertIsNone(self.shell.window("Save file"))
        press_in(warning.id, "Return")
        wait_for(lambda: self.new_windows() == [], message="the warning to close")


class HeldOpen:
    """The files of the staging folders, each held open from when it is first seen, so that what
    was written to them can be read once the shell has removed them."""

    def __init__(self, test):
        self.test = test
        self.files = {}  # (device, inode): open file

    def look(self):
        """Opens the files not held yet; answers the bytes written to all of them so far."""
        root = self.test.staging_root()
        for folder in self.test.staging_folders():
            try:
                names = os.listdir(os.path.join(root, folder))
            except FileNotFoundError:
                continue
            for name in names:
                try:
                    fd = os.open(os.path.join(root, folder, name), os.O_RDONLY)
                except FileNotFoundError:
                    continue
                info = os.fstat(fd)
                if (info.st_dev, info.st_ino) in self.files:
                    os.close(fd)
                else:
                    self.files[(info.st_dev, info.st_ino)] = fd
        return self.written()

    def written(self):
        return sum(os.fstat(fd).st_size for fd in self.files.values())

    def close(self):
        for fd in self.files.values():
            os.close(fd)
        self.files = {}


class EndlessDownloadCapTest(SmallCacheTest):
    """An endless download alone stops at its cap, with one warning.

    Its cap is the room above the margin when it begins. Alone on a file system that keeps that
    room, a download of unknown length would meet the room rule first: it goes on only while its
    bytes in flight (KEPT_IN_FLIGHT) still fit above the margin, so it would stop that much short
    of the cap. So the file system holds HELD bytes more, in a file of the test's that goes once
    the download has begun: room freed later does not raise a download's cap, and the room rule
    now stops it only past the cap. HELD is more than the cap's allowance and the room kept for
    bytes in flight together, so a download the cap fails to stop goes past that allowance before
    the room rule stops it."""
    HELD = 2 * (IN_FLIGHT + KEPT_IN_FLIGHT)

    def small_folder(self):
        # The staging folders alone, without the web engine's cache: the free space when the
        # download begins, and so its cap, is exactly what the test made it.
        return self.staging_root()

    def test_an_endless_download_stops_at_the_cap_with_one_warning(self):
        # Paced as the downloads that share the room: unpaced over loopback, the engine fills its
        # file faster than the shell's main loop takes its reports, and what it writes past the
        # cap would measure the machine rather than the shell.
        self.serve_endless(bytes_per_second=4 << 20)
        files = HeldOpen(self)
        self.addCleanup(files.close)
        since = self.start_download()
        # The engine writes its first bytes once the shell has given the download its cap.
        wait_for(self.watching(lambda: files.look() > 0), interval=0.01,
                 message="the first bytes staged")
        os.remove(self.held_room)

        def warned():
            files.look()
            return self.warnings()
        [warning] = wait_for(self.watching(warned), timeout=30, interval=0.01,
                             message="the warning")
        self.wait_connection_dropped("/endless.bin", since)
        # The files held open keep their bytes on the file system once the shell has removed
        # them, so the free space is at its least until they are let go.
        wait_for(self.watching(lambda: self.staging_folders() == []), interval=0.01,
                 message="the staging folder to go")
        written = files.written()
        files.close()
        # The file system kept its margin all along. Until the test's held file went, the free
        # space was the margin and the cap less what was staged; after, HELD more, which is more
        # than the engine may write past the cap: so the margin holds whole, without the
        # allowance for bytes in flight that the downloads sharing the room have.
        self.assertGreaterEqual(self.least_free, MARGIN)
        # Its cap, and at most the bytes in flight when it met it (the engine stops a download a
        # moment after it is told to, as with the downloads that share the room).
        self.assertLessEqual(written, self.CAP + IN_FLIGHT)
        # And not before its cap: the engine reports bytes once they are in the file, and the
        # shell stops a download at the first report past its cap, so the file holds more.
        self.assertGreater(written, self.CAP)
        self.assertIsNone(self.shell.window("Save file"))
        press_in(warning.id, "Return")
        wait_for(lambda: self.new_windows() == [], message="the warning to close")


class DownloadsSideBySideTest(SmallCacheTest):
    """A download that takes its time leaves the room it does not need to the next one: a short
    download started beside it runs to the "Save file" chooser while the slow one goes on."""
    CAP = 23 << 20
    PACE = 64 * 1024

    def assert_runs_beside_a_slow_one(self, **slow):
        self.mock.add_knob(host=HOST, path="/slow.bin", bytes_per_second=self.PACE,
                           headers={"content-disposition": "attachment; filename=slow.bin"},
                           **slow)
        since = self.start_download("/slow.bin")
        wait_for(lambda: self.staged_bytes() > 0, message="the slow download's first bytes")
        self.mock.add_knob(host=HOST, path="/short.bin", body="s", body_size=1 << 20)
        self.click_download("/short.bin", "short.bin")
        chooser = self.shell.wait_for_window("Save file", mapped=True)
        [slow_request] = [e for e in self.mock.requests(host=HOST, since=since)
                          if e["pathname"] == "/slow.bin"]
        self.assertIsNone(slow_request["status"], "the slow download still runs")
        self.assertEqual(len(self.staging_folders()), 2)
        self.assertEqual([w.title for w in self.warnings() if w.id != chooser.id], [])
        press_in(chooser.id, "Escape")
        wait_for(lambda: len(self.staging_folders()) == 1, message="the short one's staging to go")

    def test_beside_a_slow_download_of_announced_length(self):
        self.assert_runs_beside_a_slow_one(body="l", body_size=2 << 20)

    def test_beside_a_slow_endless_download(self):
        self.assert_runs_beside_a_slow_one(endless=True)


class RunningDownloadTest(DownloadLimitTest):
    PACE = 256 * 1024

    def test_a_long_download_shows_progress_and_the_person_cancels_it(self):
        self.serve_endless(bytes_per_second=self.PACE)
        since = self.start_download()
        [progress] = wait_for(lambda: self.new_windows("Downloading"),
                              message="the progress window")
        self.assertGreater(self.staged_bytes(), 0)
        press_in(progress.id, "Return")
        wait_for(lambda: self.new_windows() == [], message="the progress window to go")
        self.wait_connection_dropped("/endless.bin", since)
        wait_for(lambda: self.staging_folders() == [], message="the staging folder to go")
        self.assert_quiet()

    def test_closing_the_window_stops_its_downloads(self):
        self.serve_endless(bytes_per_second=self.PACE)
        since = self.start_download()
        wait_for(lambda: self.staged_bytes() > 0, message="bytes staged")
        send_close_request(self.shell.window("Notes").id)
        self.wait_window_gone("Notes")
        self.wait_connection_dropped("/endless.bin", since)
        wait_for(lambda: self.staging_folders() == [], message="the staging folder to go")
        self.assert_quiet()

    def test_what_a_killed_shell_staged_goes_at_the_next_start(self):
        self.serve_endless(bytes_per_second=self.PACE)
        self.start_download()
        wait_for(lambda: self.staged_bytes() > 0, message="bytes staged")
        [left] = self.staging_folders()
        os.kill(self.shell.pid, signal.SIGKILL)
        self.shell.wait_exit()
        self.shell.stop()
        root = self.staging_root()
        self.assertTrue(os.path.exists(os.path.join(root, left + ".lock")))
        # A folder another running shell owns (its lock held here), and a folder without a lock
        # file (a file someone saved into one), both with the same kind of name.
        os.mkdir(os.path.join(root, "4242-0"))
        with open(os.path.join(root, "4242-0.lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            os.mkdir(os.path.join(root, "4343-0"))
            with open(os.path.join(root, "4343-0", "saved.txt"), "w") as saved:
                saved.write("kept")
            self.start_shell()
            wait_for(lambda: left not in self.staging_folders(),
                     message="the killed shell's staging to go")
            self.assertFalse(os.path.exists(os.path.join(root, left + ".lock")))
            self.assertEqual(self.staging_folders(), ["4242-0", "4343-0"])
            self.assertTrue(os.path.exists(os.path.join(root, "4343-0", "saved.txt")))


class SaveUnderKillTest(DownloadLimitTest, DesktopHomeTest):
    """The person saves over an existing file and the shell dies in the middle of the copy."""
    SIZE = 96 << 20

    def copying_into(self, folder):
        """Whether the shell holds the copy open in the folder, as a file with no name there."""
        fds = f"/proc/{self.shell.pid}/fd"
        for fd in os.listdir(fds):
            try:
                link = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if link.startswith(folder + "/#") and link.endswith(" (deleted)"):
                return True
        return False

    def test_the_old_file_stays_whole_and_alone_when_the_copy_is_cut(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        target = os.path.join(folder.name, "saved.bin")
        old = b"the old file\n" * 1000
        with open(target, "wb") as f:
            f.write(old)
        self.mock.add_knob(host=HOST, path="/big.bin", body="n", body_size=self.SIZE,
                           headers={"content-disposition": "attachment; filename=big.bin"})
        self.start_download("/big.bin")
        chooser = self.shell.wait_for_window("Save file", mapped=True, timeout=60)
        choose_path(chooser, target)
        # The desktop asks before a file is replaced.
        confirm = wait_for(lambda: [w for w in self.new_windows() if w.id != chooser.id],
                           message="the replace question")[0]
        focus_window(confirm.id)
        xdotool("key", "Return")
        wait_for(lambda: self.copying_into(folder.name), timeout=30, interval=0.001,
                 message="the copy in the file's folder")
        os.kill(self.shell.pid, signal.SIGKILL)
        self.shell.wait_exit()
        self.shell.stop()
        with open(target, "rb") as f:
            kept = f.read()
        # Killed while copying (as nearly always): the old file; a kill just after the rename
        # finds the whole new one. Never a part, and nothing beside it.
        self.assertIn(kept, (old, b"n" * self.SIZE))
        self.assertEqual(os.listdir(folder.name), ["saved.bin"])

        # A file of the person's own on the desktop, named like a temporary file of an ended
        # writer, survives the next start; and nothing has come beside the saved file.
        ended = subprocess.Popen(["true"])
        ended.wait()
        report = os.path.join(self.home, "Desktop", f"Report.corvella-{ended.pid}-3.tmp")
        with open(report, "w") as f:
            f.write("the person's report")
        # The sweep runs before the launcher loads.
        self.start_shell()
        with open(report) as f:
            self.assertEqual(f.read(), "the person's report")
        self.assertEqual(os.listdir(folder.name), ["saved.bin"])


if __name__ == "__main__":
    unittest.main()
