"""Which pages may call the shell's commands through the command channel."""

import json
import unittest

from shell_harness import LAUNCHER_URL, LocalSite, ScriptError, Shell


def invoke(command, args="{}"):
    return f"window.__CORVELLA_INTERNALS__.invoke({json.dumps(command)}, {args})"


class CommandAdmissionTest(unittest.TestCase):
    def setUp(self):
        self.shell = Shell().start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL)

    def call(self, expression, **page):
        """(True, value) when the call resolved, (False, error text) when it was rejected."""
        try:
            return True, self.shell.evaluate(expression, **page)
        except ScriptError as error:
            return False, error.value

    def test_listed_command_is_admitted_from_the_launcher(self):
        resolved, answer = self.call(invoke("plugin:app-host|shell_info"), url=LAUNCHER_URL)
        # Admission is proven by the command's own answer: shell info names this platform.
        self.assertTrue(resolved, answer)
        self.assertEqual(answer["platform"], "linux")
        self.assertEqual(answer["store"], "direct")

    def test_unlisted_commands_are_refused(self):
        for command in ("plugin:app-host|nope", "plugin:app-host|SHELL_INFO",
                        "plugin:other|shell_info", "shell_info"):
            with self.subTest(command=command):
                self.assertEqual(self.call(invoke(command), url=LAUNCHER_URL),
                                 (False, f"command {command} not allowed"))

    def test_page_of_another_origin_in_the_launcher_window_is_refused(self):
        with LocalSite({"/": "<!doctype html><title>Elsewhere</title><p>elsewhere</p>"}) as site:
            self.shell.evaluate(f"location.href = {json.dumps(site.origin + '/')}; true",
                                url=LAUNCHER_URL)
            self.shell.wait_for_load(url=site.origin + "/")
            page = {"url": site.origin + "/"}
            refused = (False, "command plugin:app-host|shell_info not allowed on this page")
            if self.shell.evaluate("typeof window.__CORVELLA_INTERNALS__", **page) == "object":
                self.assertEqual(self.call(invoke("plugin:app-host|shell_info"), **page), refused)
            # The page may also talk to the channel directly, past the invoke wrapper.
            raw = ("window.webkit.messageHandlers.corvellaInvoke.postMessage("
                   "{cmd: 'plugin:app-host|shell_info', args: {}})")
            if self.shell.evaluate("!!(window.webkit && window.webkit.messageHandlers && "
                                   "window.webkit.messageHandlers.corvellaInvoke)", **page):
                resolved, answer = self.call(raw, **page)
                self.assertFalse(resolved, answer)
                self.assertIn("not allowed on this page", str(answer))


if __name__ == "__main__":
    unittest.main()
