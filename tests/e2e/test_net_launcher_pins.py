"""Pinning in the real launcher while the account's pins are slow to come or fail to load: the
service's own list must come out with the new pin added, never replaced by it; pins that failed
to load come back on their own."""

import json

import testbed
from launcher_ui import LauncherUiTest
from shell_harness import wait_for

ACCOUNT_PINS = ["weather", "chess", "converter", "hydrate"]


class LauncherPinsTest(LauncherUiTest):
    def setUp(self):
        super().setUp()
        self.mock.set_pins(ACCOUNT_PINS)

    def pin_button(self, slug):
        return f"#launcher-panel li[data-slug={slug}] .tile__action[aria-pressed]"

    def pin_state(self, slug):
        return self.launcher.evaluate(
            f"document.querySelector({json.dumps(self.pin_button(slug))})"
            "?.getAttribute('aria-disabled')")

    def pin_puts(self, since):
        return self.mock.requests(host=testbed.API_HOST, path="/v1/me/pins", method="PUT",
                                  since=since)

    def account_pins(self):
        return [pin["slug"] if isinstance(pin, dict) else pin for pin in self.mock.account()["pins"]]

    def pin_notes_once_known(self, since):
        """Pins Notes once the button no longer waits, and answers the service's list after."""
        self.launcher.wait(f"document.querySelector({json.dumps(self.pin_button('notes'))})"
                           "?.getAttribute('aria-disabled') === 'false'", "pinning to be possible",
                           timeout=30)
        self.launcher.click(self.pin_button("notes"))
        wait_for(lambda: self.pin_puts(since), 20, message="the pins saved")
        return wait_for(lambda: (lambda pins: pins if "notes" in pins else None)(
            self.account_pins()), 20, message="Notes among the account's pins")

    def test_pinning_during_a_slow_start_adds_to_the_accounts_pins(self):
        since = self.mock.last_seq()
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/me/pins", method="GET",
                           delay_ms=6000, times=1)
        self.sign_in()
        self.launcher.select_tab("apps")
        self.launcher.wait("document.querySelector('#launcher-panel li[data-slug=notes]')",
                           "the Apps list")
        self.assertEqual(self.pin_state("notes"), "true")
        # Pressed while the list is on its way: nothing is saved.
        self.launcher.click(self.pin_button("notes"))
        self.mock.wait_for_request(host=testbed.API_HOST, path="/v1/me/pins", method="GET",
                                   since=since, timeout=30)
        self.assertEqual(self.pin_puts(since), [])
        self.assertEqual(self.pin_notes_once_known(since), ACCOUNT_PINS + ["notes"])

    def test_pinning_after_a_failed_load_waits_for_the_pins_to_come_back_on_their_own(self):
        since = self.mock.last_seq()
        # Two failed reads (the service restarting): the launcher reads again on its own.
        self.mock.add_knob(host=testbed.API_HOST, path="/v1/me/pins", method="GET", status=503,
                           json={"error": "unavailable"}, times=2)
        self.sign_in()
        self.launcher.wait("document.querySelector('[data-testid=pins-failed]')",
                           "the failed pins on Home", timeout=30)
        self.assertFalse(self.launcher.evaluate("!!document.querySelector('[data-testid=no-pins]')"))
        self.launcher.select_tab("apps")
        self.launcher.wait("document.querySelector('#launcher-panel li[data-slug=notes]')",
                           "the Apps list")
        self.assertEqual(self.pin_state("notes"), "true")
        # The waiting button says why, to a screen reader as well.
        self.assertEqual(self.launcher.evaluate(
            f"document.getElementById(document.querySelector({json.dumps(self.pin_button('notes'))})"
            ".getAttribute('aria-describedby'))?.textContent"),
            "Pinning is possible once your pinned apps have loaded.")
        self.launcher.click(self.pin_button("notes"))
        self.assertEqual(self.pin_puts(since), [])

        # No "Try again" pressed: the pins come back by themselves.
        self.assertEqual(self.pin_notes_once_known(since), ACCOUNT_PINS + ["notes"])
        gets = self.mock.requests(host=testbed.API_HOST, path="/v1/me/pins", method="GET",
                                  since=since)
        self.assertGreaterEqual(len(gets), 3)


if __name__ == "__main__":
    import unittest
    unittest.main()
