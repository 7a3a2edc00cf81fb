"""The launcher's own page driven as a person would (clicks, keys, typing) through the web
inspector: the real launcher, signed in through the stand-in browser. Used by the end-to-end
tests and by the demo's headless tour."""

import json
import os

import testbed
from net_shell import NetShellTest, require_testbed
from shell_harness import (LAUNCHER_TITLE, LAUNCHER_URL, click_in_window, colour_count,
                           move_pointer_off_screen, wait_for)

# Screenshots kept as test artefacts, beside the binary in the build folder.
ARTEFACTS = os.path.join(os.path.dirname(os.path.realpath(os.environ.get("CORVELLA_BINARY", "."))),
                         "e2e-artefacts", "screens")
SIGN_IN_TIMEOUT = 60
# A painted screen has text, icons and edges: far more colours than this.
FEWEST_COLOURS = 8

# What a person would see as broken on the screen shown: a tab's label under the tab row's
# scroll cue, a text that should stay on one line broken across two, and the app lock's labels
# at two heights. Answers a list of faults, empty when there are none.
LAYOUT_FAULTS = """(() => {
  const faults = [];
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5
    && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
  const row = document.querySelector('.tabbar__row')?.getBoundingClientRect();
  for (const cue of document.querySelectorAll('.tabbar__more')) {
    const at = cue.getBoundingClientRect();
    for (const label of document.querySelectorAll('.tabbar__label')) {
      const box = label.getBoundingClientRect();
      const seen = {left: Math.max(box.left, row.left), right: Math.min(box.right, row.right),
                    top: box.top, bottom: box.bottom};
      if (seen.right > seen.left && overlap(seen, at)) faults.push('cue over ' + label.textContent);
    }
  }
  const lines = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
  };
  for (const element of document.querySelectorAll('.legal-notice__date, .cv-consent__button')) {
    if (lines(element) > 1) faults.push('broken line: ' + element.textContent);
  }
  const labels = [...document.querySelectorAll('.lock-form .field > span')]
    .map((label) => label.getBoundingClientRect());
  if (labels.length === 2 && Math.abs(labels[0].bottom - labels[1].bottom) < 40
      && Math.abs(labels[0].top - labels[1].top) > 1) faults.push('lock labels at two heights');
  return faults;
})()"""


def js(value):
    return json.dumps(value)


class LauncherPage:
    """The launcher page of a running shell (shell_harness.Shell). With `pointer`, clicks are the
    pointer's own (real X input), as a person's are: the button clicked takes the focus and the
    page shows no focus ring for it; the pointer then leaves the window."""

    def __init__(self, shell, mock, pointer=False):
        self.shell = shell
        self.mock = mock
        self.pointer = pointer

    def evaluate(self, expression, **options):
        return self.shell.evaluate(expression, url=LAUNCHER_URL, **options)

    def wait(self, expression, message, timeout=20):
        return wait_for(lambda: self.evaluate(f"Boolean({expression})"), timeout,
                        message=message)

    def click(self, selector):
        if self.pointer and self.click_with_pointer(selector):
            return
        found = self.evaluate(f"""(() => {{
          const element = document.querySelector({js(selector)});
          if (!element) return false;
          element.click();
          return true;
        }})()""", user_gesture=True)
        if not found:
            raise AssertionError(f"nothing to click at {selector}")

    def click_with_pointer(self, selector):
        """Clicks the middle of the element with the pointer once it stands still (a row may
        still be scrolling it into view) and is the one there; false when it has no box to click
        (a hidden field), which the page's own click then takes."""
        where = f"""(() => {{
          const element = document.querySelector({js(selector)});
          if (!element) return null;
          element.scrollIntoView({{block: 'nearest', inline: 'nearest', behavior: 'instant'}});
          const box = element.getBoundingClientRect();
          if (!box.width || !box.height) return [];
          const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
          return [Math.round(x), Math.round(y), element.contains(document.elementFromPoint(x, y))];
        }})()"""
        looks = []

        def settled():
            looks.append(self.evaluate(where))
            if looks[-1] is None:
                raise AssertionError(f"nothing to click at {selector}")
            still = len(looks) > 1 and looks[-1] == looks[-2]
            return still and (not looks[-1] or looks[-1][2])
        wait_for(settled, interval=0.1, message=f"{selector} to stand still in view")
        box = looks[-1]
        if not box:
            return False
        window = self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        click_in_window(window, box[0], box[1])
        move_pointer_off_screen()
        return True

    def type_into(self, selector, text):
        """Sets a field's text as typing does, so that the page's change handlers run."""
        self.evaluate(f"""(() => {{
          const field = document.querySelector({js(selector)});
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          setter.call(field, {js(text)});
          field.dispatchEvent(new Event('input', {{ bubbles: true }}));
        }})()""", user_gesture=True)

    def press(self, key, **modifiers):
        self.evaluate(f"""document.activeElement.dispatchEvent(new KeyboardEvent('keydown',
          {js({"key": key, "bubbles": True, "cancelable": True, **modifiers})}))""",
                      user_gesture=True)

    def select_tab(self, tab):
        self.click(f"#tab-{tab}")
        self.wait(f"document.querySelector('#tab-{tab}[aria-selected=true]')",
                  f"the {tab} tab to be selected")

    def tiles(self):
        return self.evaluate("[...document.querySelectorAll('#launcher-panel li[data-slug]')]"
                             ".map(tile => tile.dataset.slug)")

    def wait_for_icons_in_view(self, timeout=20):
        """Waits until every icon in the window has loaded; icons below it load lazily, only
        when scrolled to, and are left alone."""
        self.wait("[...document.images].every((image) => image.complete"
                  " || image.getBoundingClientRect().top >= window.innerHeight)",
                  "the icons in view", timeout=timeout)

    def picture(self, name, folder=ARTEFACTS, title=LAUNCHER_TITLE, timeout=15):
        """Saves the picture of the window titled `title` (the launcher's unless told) as
        folder/name.png once it is painted (more than a few colours) and answers it."""
        window = self.shell.wait_for_window(title, mapped=True)
        image = wait_for(lambda: (lambda shot: shot if colour_count(shot) > FEWEST_COLOURS
                                  else None)(self.shell.screenshot(window)), timeout,
                         message=f"the {name} screen to paint")
        os.makedirs(folder, exist_ok=True)
        image.save(os.path.join(folder, f"{name}.png"))
        return image

    def sign_in(self, before_click=None):
        """Signs the launcher in through its sign-in button; the stand-in browser approves."""
        self.wait("document.querySelector('[data-testid=sign-in-button]:not([disabled])')",
                  "the sign-in button")
        if before_click:
            before_click()
        since = self.mock.last_seq()
        self.click("[data-testid=sign-in-button]")
        self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path="/api/auth/oauth2/token",
                                   method="POST", since=since, timeout=SIGN_IN_TIMEOUT)
        self.wait("document.querySelector('#tab-home')", "the signed-in launcher",
                  timeout=SIGN_IN_TIMEOUT)


class LauncherUiTest(NetShellTest):
    """The shell with its real launcher, which fetches and keeps the catalogue itself."""

    keep_catalog = False

    def setUp(self):
        require_testbed()
        super().setUp()

    @property
    def launcher(self):
        return LauncherPage(self.shell, self.mock)

    def sign_in(self):
        self.launcher.sign_in()

    def wait_for_kept_catalog(self):
        """The catalogue as the launcher handed it to the shell after its fetch; apps open
        only once the shell has it."""
        cached = wait_for(lambda: self.call("catalog_cached"), 30,
                          message="the catalogue to be kept by the shell")
        return json.loads(cached)
