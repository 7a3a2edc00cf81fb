"""Each refusal of a feed's bundle keeps the bundle installed before: the worker prints one
"launcher update: " line and the next start boots the previous bundle."""

import os
import tempfile
import unittest

import testbed
import update_fixtures as uf
from shell_harness import Shell, wait_for

SEQ = uf.EMBEDDED_SEQUENCE + 10
BUNDLE_URL = "corvella-shell://localhost/index.html"


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class LauncherRefusals(unittest.TestCase):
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

    def test_wrong_key_expired_and_other_store(self):
        files = uf.bundle("next")
        text = uf.manifest(files, SEQ + 1)
        with tempfile.TemporaryDirectory() as keys:
            self.refused("Signature", files, text, uf.sign(text, uf.throwaway_secret(keys)))
        expired = uf.manifest(files, SEQ + 1, issued=1000, expires=2000)
        self.refused("Expired", files, expired, uf.sign(expired))
        other_store = uf.manifest(files, SEQ + 1, stores=["play"])
        self.refused("Store", files, other_store, uf.sign(other_store))


if __name__ == "__main__":
    unittest.main()
