"""Downloaded launcher bundles: boot, confirmation, fallback after unconfirmed boots, the
worker's install from the feed and the launcher window's navigation guard, and the launcher's own
build published as a signed bundle."""

import json
import os
import time
import unittest

import update_fixtures as uf
from shell_harness import wait_for
from update_fixtures import BUNDLE_URL, SEQ, launcher_bundle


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

    def test_the_launchers_own_build_boots_as_a_signed_bundle(self):
        # Every file of the real build, the web manifest and the built-in SVG icons included,
        # signed with the test key; the shell checks each file against the bundle rules at boot.
        files = launcher_bundle.bundle_files(os.environ["CORVELLA_LAUNCHER_DIST"])
        self.assertIn("manifest.webmanifest", files)
        svg = next(path for path in files if path.endswith(".svg"))
        uf.install_in_store(self.data_home, files, SEQ, boots=1)
        with self.shell() as shell:
            shell.wait_for_load(url=BUNDLE_URL)
            shell.wait_for_script("document.getElementById('root').childElementCount > 0",
                                  url=BUNDLE_URL)
            # Booted (the count went to 2) and confirmed by the launcher's own ready probe.
            wait_for(lambda: uf.read_state(self.data_home)["boots"] == 0,
                     message="the launcher to confirm its bundle")
            served = json.loads(shell.evaluate(f"""Promise.all([
                fetch('/app.json').then((r) => r.json()),
                fetch('/manifest.webmanifest').then((r) => r.json()),
                fetch('/{svg}').then((r) => [r.status, r.headers.get('content-security-policy')]),
                new Promise((resolve) => {{
                  const image = new Image();
                  image.onload = () => resolve(image.naturalWidth);
                  image.onerror = () => resolve(0);
                  image.src = '/{svg}';
                }}),
              ]).then((answers) => JSON.stringify([window.__CORVELLA_APP__.buildId, answers]))""",
                                               url=BUNDLE_URL))
        build_id, (record, web_manifest, (status, policy), width) = served
        self.assertEqual(record["buildId"], build_id)
        self.assertEqual(web_manifest["name"], "Corvella")
        self.assertEqual((status, width), (200, 96))
        # Opened as a page, an SVG image runs nothing.
        self.assertIn("sandbox", policy or "")
        state = uf.read_state(self.data_home)
        self.assertEqual((state["current"], state["failed"]), (SEQ, []))


if __name__ == "__main__":
    unittest.main()
