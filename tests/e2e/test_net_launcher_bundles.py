"""Downloaded launcher bundles: boot, confirmation, fallback after unconfirmed boots, the
worker's install from the feed and the launcher window's navigation guard."""

import os
import time
import unittest

import update_fixtures as uf
from shell_harness import wait_for
from update_fixtures import BUNDLE_URL, SEQ


@unittest.skipUnless(os.environ.get("CORVELLA_UPDATE_BINARY"), "no test build with update keys")
class LauncherBundles(uf.LauncherStoreTest):
    def bundle_text(self, shell):
        """The #bundle text of the launcher page, or None for the embedded launcher."""
        shell.wait_for_load(url=BUNDLE_URL)
        return shell.evaluate(
            "(() => { const m = document.getElementById('bundle'); return m && m.textContent; })()",
            url=BUNDLE_URL)

    def test_confirmed_bundle_boots_and_keeps_its_count_at_zero(self):
        uf.install_in_store(self.data_home, uf.bundle("first"), SEQ, boots=1)
        with self.shell() as shell:
            self.wait_bundle(shell, "first")
            shell.wait_for_script("document.getElementById('bundle').dataset.ready === 'true'",
                                  url=BUNDLE_URL)
            wait_for(lambda: uf.read_state(self.data_home)["boots"] == 0,
                     message="boots back to 0")
            # The guard keeps the launcher on its own origin.
            shell.evaluate("location.href = 'https://corvella.app/terms'", url=BUNDLE_URL)
            time.sleep(1.5)
            self.assertIsNotNone(shell.find_page(url=BUNDLE_URL))
            self.assertEqual(self.bundle_text(shell), "first")

    def test_unconfirmed_bundle_falls_back_to_the_embedded_one(self):
        uf.install_in_store(self.data_home, uf.bundle("silent", confirms=False), SEQ, boots=1)
        with self.shell() as shell:
            self.wait_bundle(shell, "silent")
        self.assertEqual(uf.read_state(self.data_home)["boots"], 2)
        with self.shell() as shell:
            shell.wait_for_load(url=BUNDLE_URL)
            shell.wait_for_script("document.getElementById('root').childElementCount > 0",
                                  url=BUNDLE_URL)
            self.assertIsNone(self.bundle_text(shell))
        state = uf.read_state(self.data_home)
        self.assertEqual(state["current"], None)
        self.assertEqual(state["failed"], [SEQ])
        self.assertEqual(os.listdir(uf.store_folder(self.data_home)), ["state.json"])

    def test_worker_installs_from_the_feed_and_next_start_boots_it(self):
        files = uf.bundle("fetched")
        text = uf.manifest(files, SEQ + 1)
        self.mock._call("PUT", "/downloads", uf.feed_files(files, text, uf.sign(text)))
        with self.shell() as shell:
            wait_for(lambda: (uf.read_state(self.data_home) or {}).get("current") == SEQ + 1,
                     timeout=60, message="the worker installed the bundle")
            requests = self.mock.requests(host="download.corvella.app")
            agents = {r["header"].get("user-agent") for r in requests
                      if r["pathname"].startswith("/launcher/")}
            self.assertEqual(agents, {"Corvella/0.3.4 (linux)"})
            self.assertNotIn("launcher update:", shell.stderr())
        with self.shell() as shell:
            self.wait_bundle(shell, "fetched")


if __name__ == "__main__":
    unittest.main()
