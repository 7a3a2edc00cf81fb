"""Permission questions of app windows: a page's request for the location waits for the person
while the shell and the page run on. Each question is answered on its own, in any order, and a
question whose window goes is refused with it, without keeping an answer the person never gave.

The questions are real dialogs of the shell, found on the X display by their titles and answered
with the keyboard; what the page learns is read through the inspector."""

import time
import unittest

from net_shell import ASK_LOCATION, NetShellTest, require_testbed
from shell_harness import press_keys, wait_for, x_windows

# A counter the page advances on a timer.
TICKS = "window.__ticks = 0; setInterval(() => window.__ticks++, 20); true"
PERMISSION_DENIED = "error 1"


def setUpModule():
    require_testbed()


class PermissionPrompts(NetShellTest):
    keep_catalog = False

    def setUp(self):
        super().setUp()
        self.call("reminders_status", {"signedIn": False})
        # Weather declares the location in the mock's catalogue; Notes is made to here.
        self.keep_catalog_with("notes", device=["device:notify.ask", "device:location"])

    def questions(self, name):
        title = f"Allow {name} to use your location?"
        return [w for w in x_windows(pid=self.shell.pid, title=title) if w.mapped]

    def question(self, name):
        return wait_for(lambda: next(iter(self.questions(name)), None), timeout=30,
                        message=f"the location question of {name}")

    def location(self, slug):
        return self.evaluate(slug, "window.__location")

    def grants(self):
        return self.call("list_grants")["grants"]

    def test_questions_wait_without_holding_the_shell_and_are_answered_in_any_order(self):
        self.open_app("notes")
        self.open_app("weather")
        self.evaluate("notes", TICKS)
        self.evaluate("notes", ASK_LOCATION)
        notes = self.question("Notes")
        self.evaluate("weather", ASK_LOCATION)
        self.question("Weather")

        # While both wait, the page's timers run and the bridge answers.
        ticks = self.evaluate("notes", "window.__ticks")
        wait_for(lambda: self.evaluate("notes", "window.__ticks") > ticks + 5, timeout=10,
                 message="the page's timer to tick")
        answer = self.bridge_answer("notes", {"v": 1, "id": "q1", "cap": "notify.ask",
                                              "method": "state"})
        self.assertEqual(answer["result"], {"state": "signed_out"})
        self.assertEqual(self.location("notes"), "waiting")

        # The question asked first is answered first and decides at once, while the later one
        # still waits: neither holds the other.
        press_keys(notes.id, "Escape")
        wait_for(lambda: self.location("notes") == PERMISSION_DENIED, timeout=20,
                 message="the refusal to reach the page")
        self.assertEqual(self.location("weather"), "waiting")
        self.assertTrue(self.questions("Weather"))
        self.assertEqual(self.questions("Notes"), [])

        # The weather window goes while its question waits: the question goes with it,
        # unanswered, so nothing is kept for Weather and its next request asks again.
        self.assertIsNone(self.call("close_app", {"slug": "weather"}))
        wait_for(lambda: not self.questions("Weather"), timeout=20,
                 message="the question to go with its window")
        kept = sorted((g["slug"], g["capability"], g["state"]) for g in self.grants())
        self.assertEqual(kept, [("notes", "location", "denied")])
        self.open_app("weather")
        self.evaluate("weather", ASK_LOCATION)
        press_keys(self.question("Weather").id, "Escape")
        wait_for(lambda: self.location("weather") == PERMISSION_DENIED, timeout=20,
                 message="the refusal to reach the reopened page")
        wait_for(lambda: len(self.grants()) == 2, timeout=10, message="both refusals kept")

        # A kept refusal answers the next request without a question.
        self.evaluate("notes", ASK_LOCATION)
        wait_for(lambda: self.location("notes") == PERMISSION_DENIED, timeout=20,
                 message="the kept refusal")
        time.sleep(0.5)
        self.assertEqual(self.questions("Notes"), [])


if __name__ == "__main__":
    unittest.main()
