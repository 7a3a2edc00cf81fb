"""Refused downloads of a feed's bundle files (bytes that differ from the manifest, a body
longer than the listed size) keep the bundle installed before."""

import base64
import os
import tempfile
import unittest

import testbed
import update_fixtures as uf
from shell_harness import Shell, wait_for

SEQ = uf.EMBEDDED_SEQUENCE + 10
BUNDLE_URL = "corvella-shell://localhost/index.html"


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class LauncherDownloadRefusals(unittest.TestCase):
    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        self.folder = tempfile.TemporaryDirectory()
        self.data_home = os.path.join(self.folder.name, "data")
        self.env = {"XDG_DATA_HOME": self.data_home,
                    "XDG_CACHE_HOME": os.path.join(self.folder.name, "cache")}
        uf.install_in_store(self.data_home, uf.bundle("previous"), SEQ)

    def tearDown(self):
        self.folder.cleanup()

    def refused(self, expected_line, files, text, signature, knob=None):
        self.mock._call("PUT", "/downloads", uf.feed_files(files, text, signature))
        if knob:
            self.mock.add_knob(**knob)
        before = uf.read_state(self.data_home)
        with Shell(env=self.env, binary=uf.update_binary()) as shell:
            wait_for(lambda: "launcher update: " in shell.stderr(), timeout=60,
                     message="the check's line")
            self.assertIn("launcher update: " + expected_line + "\n", shell.stderr())
            self.assertEqual(uf.read_state(self.data_home)["current"], SEQ)
        after = uf.read_state(self.data_home)
        after["boots"] = before["boots"]  # the start itself counted one boot
        self.assertEqual(after, before)
        with Shell(env=self.env, binary=uf.update_binary()) as shell:
            shell.wait_for_script("document.getElementById('bundle')?.textContent === 'previous'",
                                  url=BUNDLE_URL)

    def test_file_mismatch_and_oversized_download(self):
        files = uf.bundle("next")
        other_bytes = files["assets/boot.js"].replace(b"next", b"nExt")
        # The manifest lists the original script; the feed serves other bytes of that length.
        listed = uf.manifest(files, SEQ + 1)
        payload_files = {path: data for path, data in files.items() if path != "assets/boot.js"}
        self.mock._call("DELETE", "/downloads")
        feed = uf.feed_files(payload_files, listed, uf.sign(listed))
        feed["files"][uf.FEED + "f/" + uf.digest(files["assets/boot.js"])] = {
            "body_base64": base64.b64encode(other_bytes).decode()}
        self.refused_feed("Hash", feed)
        digest = uf.digest(files["assets/boot.js"])
        self.refused("f/" + digest + ": too long", files, listed, uf.sign(listed),
                     knob={"path": uf.FEED + "f/" + digest,
                           "body_size": len(files["assets/boot.js"]) + 1})

    def refused_feed(self, expected_line, feed):
        self.mock._call("PUT", "/downloads", feed)
        with Shell(env=self.env, binary=uf.update_binary()) as shell:
            wait_for(lambda: "launcher update: " in shell.stderr(), timeout=60,
                     message="the check's line")
            self.assertIn("launcher update: " + expected_line + "\n", shell.stderr())
        self.assertEqual(uf.read_state(self.data_home)["current"], SEQ)


if __name__ == "__main__":
    unittest.main()
