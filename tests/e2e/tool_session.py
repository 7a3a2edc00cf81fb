"""Shared pieces of the tests of the tools' session cookie: the request as the launcher sends
it (tool_sign_in), the stand-in site's answers, and what a tool page then carries."""

import time

import testbed
from net_shell import NetShellTest

TOOL = "converter"
TOOL_PAGE = f"{testbed.SITE_ORIGIN}/{TOOL}"
PATH = "/api/shell/tool-session"
AUTHORIZATION = "DPoP " + "t" * 16
PROOF = "header.claims.signature"
DAY_MS = 86_400_000


def answer(value="v4lue", session="ses_1", expires=None, **extra):
    """The site's answer to the session request; it expires a day from now unless told."""
    body = {"name": testbed.SESSION_COOKIE, "value": value, "sessionId": session,
            "expiresAt": expires if expires is not None else int(time.time() * 1000) + DAY_MS}
    body.update(extra)
    return body


class ToolSessionTestCase(NetShellTest):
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
