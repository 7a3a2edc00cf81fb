"""Each refusal of a feed's bundle keeps the bundle installed before: the worker prints one
"launcher update: " line and the next start boots the previous bundle."""

import os
import tempfile
import unittest

import update_fixtures as uf
from update_fixtures import SEQ


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class LauncherRefusals(uf.LauncherRefusalTest):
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
