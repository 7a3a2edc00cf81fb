"""Refused downloads of a feed's bundle files (bytes that differ from the manifest, a body
longer than the listed size, a refusal whose page is longer than the cap) keep the bundle
installed before."""

import base64
import os
import unittest

import update_fixtures as uf
from update_fixtures import SEQ


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class LauncherDownloadRefusals(uf.LauncherRefusalTest):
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

    def test_a_refusal_with_a_long_body_is_named_by_its_status(self):
        # A 404 page larger than the signature's cap: the status is the reason, not the length.
        files = uf.bundle("next")
        listed = uf.manifest(files, SEQ + 1)
        self.refused("manifest.json.sig: 404", files, listed, uf.sign(listed),
                     knob={"path": uf.FEED + "manifest.json.sig", "status": 404,
                           "body_size": 5000})


if __name__ == "__main__":
    unittest.main()
