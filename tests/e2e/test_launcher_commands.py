"""The launcher page's own commands, answered through the real command channel."""

import json
import os
import subprocess
import tempfile
import unittest

from shell_harness import (IDENTIFIER, LAUNCHER_URL, ScriptError, Shell, child_environment,
                           shell_binary)


def invoke(command, args=None):
    return (f"window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|{command}', "
            f"{json.dumps(args or {})})")


class LauncherCommandsTest(unittest.TestCase):
    def setUp(self):
        # Each test starts as a first start: a data folder of its own.
        data = tempfile.TemporaryDirectory()
        self.addCleanup(data.cleanup)
        self.env = {"XDG_DATA_HOME": data.name}
        self.shell = Shell(env=self.env).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL)

    def call(self, command, args=None):
        return self.shell.evaluate(invoke(command, args), url=LAUNCHER_URL)

    def test_shell_info_describes_this_shell_in_member_order(self):
        info = self.shell.evaluate(f"{invoke('shell_info')}.then(i => JSON.stringify(i))",
                                   url=LAUNCHER_URL)
        self.assertEqual(
            info, '{"platform":"linux","version":"0.3.4","store":"direct","fresh":true,'
                  '"clearsDevice":true,"toolSession":true,"builder":false}')

    def test_list_apps_is_empty_without_app_windows(self):
        self.assertEqual(self.call("list_apps"), [])

    def test_a_missed_open_link_reaches_the_launcher_once(self):
        kept = self.call("catalog_keep", {"answer": {
            "status": 200, "etag": None, "cacheControl": None, "body": '{"entries":[]}'}})
        self.assertEqual(kept, {"changed": True, "dropped": 0})
        self.shell.evaluate(
            "window.__missed = []; window.addEventListener('corvella:launcher-tab', "
            "e => window.__missed.push(e.detail)); true", url=LAUNCHER_URL)
        second = subprocess.run([shell_binary(), "corvella://open/ghost"],
                                env=child_environment(self.env), timeout=30)
        self.assertEqual(second.returncode, 0)
        self.shell.wait_for_script("window.__missed.length === 1", url=LAUNCHER_URL)
        self.assertEqual(self.shell.evaluate("window.__missed", url=LAUNCHER_URL), ["missed"])
        self.assertEqual(self.call("take_missed_link"), "ghost")
        self.assertIsNone(self.call("take_missed_link"))


class OversizedGrantsFileTest(unittest.TestCase):
    """A grants file over its 1 MiB cap is not lost to the next write: it is kept aside."""

    CAP = 1048576

    def test_the_file_is_kept_aside_and_the_shell_starts_empty(self):
        data = tempfile.TemporaryDirectory()
        self.addCleanup(data.cleanup)
        folder = os.path.join(data.name, IDENTIFIER)
        os.makedirs(folder)
        grants = os.path.join(folder, "grants.json")
        # Valid JSON with a grant in it, padded with white space one byte past the cap.
        text = '{"notes":{"camera":"granted"}}'
        text += " " * (self.CAP + 1 - len(text))
        with open(grants, "w", encoding="ascii") as file:
            file.write(text)
        shell = Shell(env={"XDG_DATA_HOME": data.name}).start()
        self.addCleanup(shell.stop)
        shell.wait_for_load(url=LAUNCHER_URL)
        call = lambda command, args=None: shell.evaluate(invoke(command, args), url=LAUNCHER_URL)

        self.assertEqual(call("list_grants")["grants"], [])
        self.assertIsNone(call("set_grant", {"slug": "chess", "capability": "camera",
                                             "state": "denied"}))
        with open(grants, encoding="ascii") as file:
            self.assertEqual(json.load(file), {"chess": {"camera": "denied"}})
        kept = [name for name in os.listdir(folder) if name.startswith("grants.json.too-large-")]
        self.assertEqual(len(kept), 1, os.listdir(folder))
        with open(os.path.join(folder, kept[0]), encoding="ascii") as file:
            self.assertEqual(file.read(), text)
        lines = [line for line in shell.stderr().splitlines() if "grants.json" in line]
        self.assertEqual(lines, [f"app-host: {grants} is larger than {self.CAP} bytes: kept aside "
                                 f"as {os.path.join(folder, kept[0])}; starting empty"])


class OpenerAndLaunchLinksTest(unittest.TestCase):
    """The system browser's opener and the links of later launches."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = scratch.name
        # An opener that keeps running, as xdg-open does where it runs the browser in the
        # foreground; it records what it was given. With a file "fails" beside it, it fails as
        # xdg-open does when no handler takes the address.
        self.opened = os.path.join(self.folder, "opened.txt")
        self.fails = os.path.join(self.folder, "fails")
        opener = os.path.join(self.folder, "xdg-open")
        with open(opener, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened}'\n"
                         f"[ -e '{self.fails}' ] && exit 3\nexec sleep 600\n")
        os.chmod(opener, 0o755)
        self.env = {"XDG_DATA_HOME": os.path.join(self.folder, "data"),
                    "PATH": f"{self.folder}:{os.environ['PATH']}"}
        self.shell = Shell(env=self.env).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL)

    def call(self, command, args=None):
        return self.shell.evaluate(invoke(command, args), url=LAUNCHER_URL)

    def test_open_sign_in_and_open_external_answer_what_the_opener_did(self):
        url = ("https://corvella.app/api/auth/oauth2/authorize?client_id=home"
               "&redirect_uri=corvella%3A%2F%2Fauth%2Fcallback&state=s")
        # The opener never ends; the command answers once it has had time to fail.
        self.assertIsNone(self.call("open_sign_in", {"url": url}))
        with open(self.opened) as handed:
            self.assertEqual(handed.read().splitlines(), [url])

        # An opener that fails is the commands' failure, not an address handed over.
        with open(self.fails, "w"):
            pass
        terms = "https://corvella.app/terms"
        for command, address in (("open_sign_in", url), ("open_external", terms)):
            with self.subTest(command=command):
                with self.assertRaises(ScriptError) as refused:
                    self.call(command, {"url": address})
                self.assertEqual(refused.exception.value, "xdg-open exited with status 3")
        with open(self.opened) as handed:
            self.assertEqual(handed.read().splitlines(), [url, url, terms])

    def test_a_launch_link_our_parser_takes_reaches_the_auth_inbox(self):
        # GLib's parser refuses the bad percent escape; the shell's own parser keeps it.
        link = "corvella://auth/callback?code=a%zz&state=s"
        self.shell.wait_for_signed_out_launcher()
        second = subprocess.run([shell_binary(), link], env=child_environment(self.env),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(self.shell.take_auth_callback(), link)


if __name__ == "__main__":
    unittest.main()
