"""Questions of an app window are modal to that window alone: the permission question and the
sign-in notice are transient for their window and carry the modal flag (read from the X
properties WM_TRANSIENT_FOR and _NET_WM_STATE); while one waits, the person's clicks on its
window go nowhere and clicks on another app's window reach that page. The questions still answer
through callbacks: the shell and the pages run on meanwhile."""

import unittest

import testbed
from net_shell import ASK_LOCATION, NetShellTest, app_page, require_testbed, send_close_request
from shell_harness import (click_in_window, place_x_window, press_keys, transient_for, wait_for,
                           window_property_atoms, x_windows)

COUNT_CLICKS = "window.__clicks = 0; addEventListener('click', () => window.__clicks++, true); true"
MODAL = "_NET_WM_STATE_MODAL"


def setUpModule():
    require_testbed()


class ModalQuestionsTest(NetShellTest):
    keep_catalog = False

    def setUp(self):
        super().setUp()
        # Notes declares the location in the kept catalogue, so its page's request is asked.
        self.keep_catalog_with("notes", device=["device:notify.ask", "device:location"])

    def question(self, title):
        return wait_for(lambda: next((w for w in x_windows(pid=self.shell.pid, title=title)
                                      if w.mapped), None),
                        timeout=30, message=f"the question {title!r}")

    def clicks(self, slug):
        return self.evaluate(slug, "window.__clicks")

    def assert_modal_to(self, question, owner):
        self.assertEqual(transient_for(question.id), owner.id)
        self.assertIn(MODAL, window_property_atoms(question.id, "_NET_WM_STATE"))

    def test_a_permission_question_holds_its_own_window_only(self):
        self.open_app("notes")
        self.open_app("weather")
        # Side by side, so that each can be clicked.
        notes = self.shell.wait_for_window("Notes", mapped=True)
        weather = self.shell.wait_for_window("Weather", mapped=True)
        place_x_window(notes.id, 0, 0, 720, 640)
        place_x_window(weather.id, 800, 0, 720, 640)
        notes = wait_for(lambda: (w := self.shell.window("Notes")) and w.width == 720 and w,
                         message="Notes placed")
        weather = wait_for(lambda: (w := self.shell.window("Weather")) and w.x == 800 and w,
                           message="Weather placed")
        for slug in ("notes", "weather"):
            self.evaluate(slug, COUNT_CLICKS)

        self.evaluate("notes", ASK_LOCATION)
        question = self.question("Allow Notes to use your location?")
        self.assert_modal_to(question, notes)

        # Away from the question, in a corner of each page.
        click_in_window(notes, 40, notes.height - 40)
        click_in_window(weather, 40, weather.height - 40)
        wait_for(lambda: self.clicks("weather") == 1, message="the click on Weather's page")
        self.assertEqual(self.clicks("notes"), 0)
        # The page runs on and the question waits for the person.
        self.assertEqual(self.evaluate("notes", "window.__location"), "waiting")

        press_keys(question.id, "Escape")
        wait_for(lambda: self.evaluate("notes", "window.__location") == "error 1",
                 message="the refusal to reach the page")
        click_in_window(notes, 40, notes.height - 40)
        wait_for(lambda: self.clicks("notes") == 1, message="the click on Notes once answered")

    def test_the_sign_in_notice_is_modal_to_its_app_window(self):
        self.open_app("notes")
        notes = self.shell.wait_for_window("Notes", mapped=True)
        # The launcher is signed out, so it refuses the sign-in and the notice comes up.
        self.evaluate("notes", f"location.href = {testbed.app_authorize_url('notes')!r}; true")
        notice = self.question("Couldn\u2019t sign in to Notes")
        self.assert_modal_to(notice, notes)
        self.assertEqual(self.evaluate("notes", "location.href").split("?")[0],
                         app_page("notes"))
        send_close_request(notice.id)
        wait_for(lambda: not self.shell.windows("Couldn\u2019t sign in to Notes"),
                 message="the notice to go")


if __name__ == "__main__":
    unittest.main()
