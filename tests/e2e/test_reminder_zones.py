"""Reminders in a time zone this system has no rules for: the shell names the zone once a run,
both for the schedules it keeps from the last run and for those the launcher hands over.

The shell runs in a mount namespace of its own in which the system's zone folder is a copy
without the files of two zones, as on a system whose time-zone data is older than those zones.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from shell_harness import IDENTIFIER, LAUNCHER_URL, Shell, shell_binary, wait_for

ZONES = "/usr/share/zoneinfo"
MISSING = ("Europe/Kyiv", "Asia/Almaty")

# The binary, started with the copied zone folder mounted over the system's, seen by it alone.
WRAPPER = """#!/bin/sh
exec unshare --mount sh -c 'mount --make-rprivate / && mount --bind "$0" {zones} && exec "$@"' \\
  "{copy}" "{binary}" "$@"
"""


def line(zone):
    return f"reminders in the time zone {zone} will not fire: the system has no rules for it"


def schedule(schedule_id, zone):
    return {"id": schedule_id, "tz": zone, "late": False,
            "payload": {"title": "Water the plants"},
            "rule": {"kind": "daily", "times": ["08:00"]}}


def private_mounts_work():
    if not shutil.which("unshare") or not os.path.isdir(ZONES):
        return False
    return subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode == 0


@unittest.skipUnless(private_mounts_work(), "needs a mount namespace of its own and zone files")
class ZoneWithoutRulesTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        copy = os.path.join(scratch.name, "zoneinfo")
        shutil.copytree(ZONES, copy, symlinks=True)
        for zone in MISSING:
            os.remove(os.path.join(copy, zone))
        data = os.path.join(scratch.name, "data")
        os.makedirs(os.path.join(data, IDENTIFIER))
        # Kept from the last run: two schedules in a zone without rules, one in UTC.
        with open(os.path.join(data, IDENTIFIER, "reminders.json"), "w") as file:
            json.dump({"apps": {"notes": [schedule("a", MISSING[0]), schedule("b", MISSING[0])],
                                "tiles": [schedule("c", "UTC")]},
                       "last_poll": None}, file)
        wrapper = os.path.join(scratch.name, "corvella")
        with open(wrapper, "w") as file:
            file.write(WRAPPER.format(zones=ZONES, copy=copy, binary=shell_binary()))
        os.chmod(wrapper, 0o755)
        self.shell = Shell(env={"XDG_DATA_HOME": data}, binary=wrapper).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL)

    def replace(self, zone):
        """Hands over one schedule in `zone` and one in UTC while reminders are on; the count of
        slots kept. The launcher's own rounds may switch reminders off in between: then 0."""
        apps = [{"app": "notes", "schedules": [schedule("d", zone)], "late": False},
                {"app": "tiles", "schedules": [schedule("e", "UTC")], "late": False}]
        invoke = "window.__CORVELLA_INTERNALS__.invoke"
        return self.shell.evaluate(
            f"{invoke}('plugin:app-host|reminders_status', {{signedIn: true}})"
            f".then(() => {invoke}('plugin:app-host|reminders_replace', "
            f"{{apps: {json.dumps(apps)}}}))", url=LAUNCHER_URL)

    def lines(self):
        return [text for text in self.shell.stderr().splitlines() if "will not fire" in text]

    def test_each_zone_without_rules_is_named_once(self):
        wait_for(lambda: self.lines(), message="the line of the kept schedules' zone")
        self.assertEqual(self.lines(), [line(MISSING[0])])

        # Schedules handed over later, in that zone and in another one without rules.
        wait_for(lambda: self.replace(MISSING[0]) == 1, message="reminders kept while on")
        wait_for(lambda: self.replace(MISSING[1]) == 1, message="reminders kept while on")
        wait_for(lambda: len(self.lines()) == 2, message="the line of the new zone")
        wait_for(lambda: self.replace(MISSING[1]) == 1, message="reminders kept while on")
        self.assertEqual(self.lines(), [line(MISSING[0]), line(MISSING[1])])


if __name__ == "__main__":
    unittest.main()
