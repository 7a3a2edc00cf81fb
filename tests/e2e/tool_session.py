"""Shared pieces of the tests of the tools' session cookie: the request as the launcher sends
it (tool_sign_in), the stand-in site's answers, and what a tool page then carries."""

import json
import time

import testbed
from net_shell import NetShellTest, invoke
from shell_harness import LAUNCHER_URL

TOOL = "converter"
TOOL_PAGE = f"{testbed.SITE_ORIGIN}/{TOOL}"
PATH = "/api/shell/tool-session"
AUTHORIZATION = "DPoP " + "t" * 16
PROOF = "header.claims.signature"
DAY_MS = 86_400_000
SESSION_COMMANDS = ("tool_sign_in", "tool_sign_out", "tool_session_state")

# Holds back the launcher's own calls of the session commands: a signed-out launcher that finds
# a tools' session at its first look (which may come after the test's sign-in on a busy machine)
# ends it, as it should. The test's own calls pass while window.__testCalling is set.
HOLD_LAUNCHER_SESSION_CALLS = """(() => {
  const handler = window.webkit.messageHandlers.corvellaInvoke;
  const post = handler.postMessage.bind(handler);
  const held = new Set(%s.map(name => 'plugin:app-host|' + name));
  handler.postMessage = message =>
    message && held.has(message.cmd) && !window.__testCalling ? new Promise(() => {})
                                                              : post(message);
  return true;
})()""" % json.dumps(SESSION_COMMANDS)


def answer(value="v4lue", session="ses_1", expires=None, **extra):
    """The site's answer to the session request; it expires a day from now unless told."""
    body = {"name": testbed.SESSION_COOKIE, "value": value, "sessionId": session,
            "expiresAt": expires if expires is not None else int(time.time() * 1000) + DAY_MS}
    body.update(extra)
    return body


class ToolSessionTestCase(NetShellTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(self.shell.evaluate(HOLD_LAUNCHER_SESSION_CALLS, url=LAUNCHER_URL))

    def call(self, command, args=None, timeout=20):
        if command not in SESSION_COMMANDS:
            return super().call(command, args, timeout)
        # The channel posts the message before invoke returns, so the mark covers this call only.
        script = (f"(() => {{ window.__testCalling = true; try {{ return {invoke(command, args)}; "
                  f"}} finally {{ window.__testCalling = false; }} }})()")
        return self.shell.evaluate(script, url=LAUNCHER_URL, timeout=timeout)

    def sign_in(self, **args):
        return self.call("tool_sign_in", {"url": testbed.TOOL_SESSION_URL,
                                          "authorization": AUTHORIZATION, "dpop": PROOF, **args},
                         timeout=40)

    def site_answers(self, **effects):
        self.mock.add_knob(host=testbed.SITE_DOMAIN, path=PATH, method="POST", **effects)

    def present(self):
        return self.call("tool_session_state")["present"]

    def tool_page_cookie(self, since):
        entry = self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path=f"/{TOOL}", since=since)
        return entry["header"].get("cookie", "")
