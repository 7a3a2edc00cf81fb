"""Start-up's own fatal checks, on a build of the shell whose package version the test chooses
(CORVELLA_VERSION_PROBE): a version that is no semantic version stops the configuration with
status 101, one that is semantic but not three short numbers stops the shell with status 1.
Either way one line says why, and nothing of the shell exists afterwards: no window, no file."""

import os
import subprocess
import tempfile
import unittest

from shell_harness import child_environment

PROBE = os.environ.get("CORVELLA_VERSION_PROBE", "")


@unittest.skipUnless(PROBE, "no start-up probe build")
class FatalStartTest(unittest.TestCase):
    def run_probe(self, version):
        """Runs the probe with `version` in empty folders; its result and every file it left."""
        with tempfile.TemporaryDirectory() as root:
            folders = {name: os.path.join(root, name)
                       for name in ("home", "config", "data", "cache", "state", "runtime", "work")}
            for folder in folders.values():
                os.makedirs(folder, mode=0o700)
            env = child_environment({
                "CORVELLA_PROBE_PACKAGE_VERSION": version,
                "HOME": folders["home"], "XDG_CONFIG_HOME": folders["config"],
                "XDG_DATA_HOME": folders["data"], "XDG_CACHE_HOME": folders["cache"],
                "XDG_STATE_HOME": folders["state"], "XDG_RUNTIME_DIR": folders["runtime"],
            })
            result = subprocess.run([PROBE], env=env, cwd=folders["work"], capture_output=True,
                                    text=True, stdin=subprocess.DEVNULL, timeout=60)
            left = [os.path.relpath(os.path.join(path, name), root)
                    for path, dirs, files in os.walk(root) for name in dirs + files]
        return result, sorted(set(left) - set(folders))

    def test_each_fatal_version_stops_with_its_status_and_line_and_leaves_nothing(self):
        cases = [
            # not a semantic version: the configuration cannot be made
            ("0.3", 101, "the generated context failed during its creation: the package version "
                         "0.3 is not a semantic version\n"),
            ("", 101, "the generated context failed during its creation: the package version  "
                      "is not a semantic version\n"),
            # semantic, but not what the shell's version rules take
            ("0.3.4-beta.1", 1, "Corvella does not run on this system\n"),
            ("10000.0.0", 1, "Corvella does not run on this system\n"),
            ("0.3.4+build.7", 1, "Corvella does not run on this system\n"),
        ]
        for version, status, line in cases:
            with self.subTest(version=version):
                result, left = self.run_probe(version)
                self.assertEqual((result.returncode, result.stderr), (status, line))
                self.assertEqual(result.stdout, "")
                self.assertEqual(left, [], "files made before the fatal check")


if __name__ == "__main__":
    unittest.main()
