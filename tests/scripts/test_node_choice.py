"""The install step's choice of Node (scripts/node-choice.sh): which `node --version` answers it
takes as they are and which make it bring the packaged Node, with a stand-in `node` on PATH."""

import json
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHOICE = os.path.join(ROOT, "scripts", "node-choice.sh")


def run(script, path):
    return subprocess.run(["/bin/bash", "-c", f"source {CHOICE}; {script}"], capture_output=True,
                          text=True, env={"PATH": path}, timeout=30, check=False)


class NodeChoiceTest(unittest.TestCase):
    def fresh_folder(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return folder.name

    def stand_in_node(self, answer, folder=None):
        """Puts a `node` that answers `answer` in `folder` (made if need be, else a fresh one)."""
        folder = folder or self.fresh_folder()
        os.makedirs(folder, exist_ok=True)
        node = os.path.join(folder, "node")
        with open(node, "w", encoding="utf-8") as file:
            file.write(f"#!/bin/sh\necho '{answer}'\n")
        os.chmod(node, 0o755)
        return folder

    def test_answers(self):
        cases = [
            ("v18.20.4", False),   # Debian 12's own
            ("v20.19.0", False),   # the build tool's floor, below two libraries' 22
            ("v20.20.2", False),
            ("v22.11.0", False),
            ("v22.12.0", True),
            ("v22.22.0", True),    # the packaged one
            ("v23.0.0", True),
            ("v24.1.3", True),
            ("v100.0.0", True),
            ("v22.12", False),
            ("node is broken", False),
            ("", False),
        ]
        for answer, accepted in cases:
            with self.subTest(answer=answer):
                path = self.stand_in_node(answer) + ":/usr/bin:/bin"
                done = run("system_node_accepted", path)
                self.assertEqual(done.returncode == 0, accepted, done.stderr)

    def test_no_node_at_all(self):
        self.assertNotEqual(run("system_node_accepted", self.fresh_folder()).returncode, 0)

    def test_the_build_folders_node_comes_first(self):
        build = self.fresh_folder()
        tools = self.stand_in_node("v22.22.0", os.path.join(build, "tools", "node", "bin"))
        old = self.stand_in_node("v18.20.4")
        done = run(f"use_build_node {build}; system_node_accepted && command -v node",
                   old + ":/usr/bin:/bin")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), os.path.join(tools, "node"))

    def test_the_packaged_node_meets_the_floor_the_launcher_declares(self):
        with open(os.path.join(ROOT, "launcher", "package.json"), encoding="utf-8") as file:
            declared = json.load(file)["engines"]["node"]
        done = run('echo "$CORVELLA_NODE_FLOOR $CORVELLA_NODE_PACKAGED"; '
                   'node_version_accepted "v$CORVELLA_NODE_PACKAGED"', "/usr/bin:/bin")
        self.assertEqual(done.returncode, 0, done.stderr)
        floor, _ = done.stdout.split()
        self.assertEqual(declared, f">={floor}")
        self.assertIn("@", run("node_binary_package", "/usr/bin:/bin").stdout)


if __name__ == "__main__":
    unittest.main()
