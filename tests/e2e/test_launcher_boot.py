"""The launcher's early scripts in the real launcher window: the build record __CORVELLA_APP__,
the early error collector __CORVELLA_ERRORS__ and the html attributes, read before the app's
first render (the page held at the first statement of the main bundle through the inspector's
debugger) and after its first paint."""

import json
import time
import unittest

from shell_harness import LAUNCHER_TITLE, LAUNCHER_URL, Shell, colour_count, wait_for

MAIN_BUNDLE = r"/assets/index-[0-9a-f]{16}\.js$"
DARK_BACKGROUND = (0x15, 0x15, 0x17)
OLD_PAGE_MARK = "__pageBeforeTheReload"

# What the page holds of the early scripts' work, as JSON.
STATE = """JSON.stringify((() => {
  const root = document.documentElement;
  const described = (name) => {
    const d = Object.getOwnPropertyDescriptor(window, name);
    return d ? {writable: d.writable, configurable: d.configurable} : null;
  };
  const frozen = (value) => Object.isFrozen(value) &&
    Object.values(value).every((v) => typeof v !== 'object' || v === null || frozen(v));
  const errors = window.__CORVELLA_ERRORS__;
  return {
    app: window.__CORVELLA_APP__ ?? null,
    appFrozen: frozen(window.__CORVELLA_APP__ ?? {}),
    appProperty: described('__CORVELLA_APP__'),
    errorsProperty: described('__CORVELLA_ERRORS__'),
    queued: errors ? errors.queued().map((r) => r.message) : null,
    attributes: Object.fromEntries([...root.attributes].map((a) => [a.name, a.value])),
    background: getComputedStyle(root).backgroundColor,
    rendered: document.getElementById('root')?.childElementCount ?? -1,
  };
})())"""

RECORD_MEMBERS = ["slug", "buildId", "sdkVersion", "apiOrigin", "authOrigin", "env",
                  "landingUrl", "sw", "gate", "analytics", "name", "embed", "userApp", "icon",
                  "notify"]


class PausedReload:
    """Reloads the launcher page and holds it at the first statement of its main bundle: the
    scheme and boot scripts have run, the app has not, and nothing of it has been drawn."""

    def __init__(self, shell, timeout=30.0):
        self.deadline = time.monotonic() + timeout
        self.shell = shell
        self.target = shell.find_page(url=LAUNCHER_URL)
        self.session = shell.page_session(self.target, timeout)

    def __enter__(self):
        call = self.session.call
        # The bundle is one minified line: its first pausable place may be inside a function the
        # running page still calls, so the breakpoint holds only in the page the reload makes.
        call("Runtime.evaluate", {"expression": f"window.{OLD_PAGE_MARK} = true; 0"},
             self.deadline)
        call("Debugger.enable", {}, self.deadline)
        call("Debugger.setBreakpointsActive", {"active": True}, self.deadline)
        call("Debugger.setBreakpointByUrl",
             {"lineNumber": 0, "urlRegex": MAIN_BUNDLE,
              "options": {"condition": f"!globalThis.{OLD_PAGE_MARK}"}}, self.deadline)
        call("Runtime.evaluate", {"expression": "setTimeout(() => location.reload()); 0"},
             self.deadline)
        self.session._wait_message(
            lambda m: m is not None and m.get("method") == "Debugger.paused", self.deadline)
        return self

    def evaluate(self, expression):
        reply = self.session.call("Runtime.evaluate",
                                  {"expression": expression, "returnByValue": True},
                                  self.deadline)
        return reply["result"].get("value")

    def __exit__(self, *exc):
        try:
            self.session.call("Debugger.disable", {}, self.deadline)
        except Exception:
            self.shell.drop_page_session(self.target)
            raise
        return False


class LauncherBootTest(unittest.TestCase):
    def state(self, shell):
        return json.loads(shell.evaluate(STATE, url=LAUNCHER_URL))

    def test_before_and_after_the_first_paint_of_a_dark_launcher(self):
        # A time zone that asks for analytics consent first: analytics never starts, so every
        # early error stays queued in the collector.
        with Shell(env={"TZ": "Europe/Berlin"}) as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            shell.evaluate("localStorage.setItem('corvella:appearance', 'dark'); "
                           "localStorage.setItem('corvella:theme', '{\"style\":\"quiet\"}')",
                           url=LAUNCHER_URL)
            with PausedReload(shell) as paused:
                before = json.loads(paused.evaluate(STATE))
                # The window may still show the page before the reload for a moment; the first
                # frame of the new page is one colour, and must be the dark one.
                def one_colour_frame():
                    image = shell.screenshot(shell.window(LAUNCHER_TITLE))
                    return image if colour_count(image) == 1 else None
                frame = wait_for(one_colour_frame, message="the reloaded page's first frame")
                # Seven errors thrown before the app runs, one task after another: only the first
                # five wait for analytics.
                paused.evaluate("let n = 0; const next = () => { if (n < 7) { const at = n++; "
                                "setTimeout(next); throw new Error('early ' + at); } }; "
                                "setTimeout(next); 0")

            self.assertEqual(before["rendered"], 0, "the app has not run yet")
            self.assertEqual(list(before["app"]), RECORD_MEMBERS)
            self.assertTrue(before["appFrozen"])
            self.assertEqual(before["appProperty"], {"writable": False, "configurable": False})
            self.assertEqual(before["errorsProperty"], {"writable": False, "configurable": False})
            self.assertEqual(before["queued"], [])
            attributes = before["attributes"]
            self.assertEqual({name: attributes.get(name) for name in
                              ("data-theme", "data-style", "data-scheme", "data-in-corvella")},
                             {"data-theme": "dark", "data-style": "quiet", "data-scheme": "dark",
                              "data-in-corvella": ""})
            self.assertNotIn("data-shell", attributes, "the app marks the shell page itself")
            self.assertEqual(before["background"], "rgb(21, 21, 23)")
            # What the window shows at that moment is the dark background and nothing else.
            self.assertEqual(frame.getpixel((frame.width // 2, frame.height // 2))[:3],
                             DARK_BACKGROUND)

            shell.wait_for_script("document.getElementById('root').childElementCount > 0",
                                  url=LAUNCHER_URL)
            shell.wait_for_script("performance.getEntriesByType('paint').length > 0",
                                  url=LAUNCHER_URL)
            after = wait_for(lambda: (s := self.state(shell))["queued"] and
                             len(s["queued"]) == 5 and s, message="the early errors queued")
            self.assertEqual(after["app"], before["app"])
            self.assertEqual(after["queued"], [f"early {i}" for i in range(5)])
            self.assertEqual(after["attributes"]["data-scheme"], "dark")
            self.assertIn("data-shell", after["attributes"])
            self.assertIn("data-in-corvella", after["attributes"])

    def test_the_record_is_this_build_and_cannot_be_replaced(self):
        with Shell(env={"TZ": "Europe/Berlin"}) as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            app = self.state(shell)["app"]
            self.assertEqual({k: app[k] for k in ("slug", "sdkVersion", "env", "name", "sw",
                                                   "embed", "userApp", "notify", "gate")},
                             {"slug": "home", "sdkVersion": "1.0.0", "env": "production",
                              "name": "Corvella", "sw": True, "embed": False, "userApp": False,
                              "notify": True, "gate": {}})
            # The build's host settings, as the shell's own requests use them.
            self.assertEqual(app["apiOrigin"], "https://api.corvella.app")
            self.assertEqual(app["authOrigin"], "https://corvella.app")
            self.assertEqual(app["analytics"]["host"], "analytics.corvella.app")
            self.assertTrue(app["analytics"]["key"])
            self.assertRegex(app["icon"], r"^/icons/icon-192-[0-9a-f]{16}\.png$")
            served = shell.evaluate(
                "Promise.all([fetch('/app.json').then((r) => r.json()),"
                " fetch(__CORVELLA_APP__.icon).then((r) => r.status)])", url=LAUNCHER_URL)
            self.assertEqual(served, [served[0], 200])
            self.assertEqual(served[0]["buildId"], app["buildId"])
            attempts = shell.evaluate("""(() => {
              'use strict';
              const outcomes = [];
              for (const attempt of [() => { window.__CORVELLA_APP__ = {}; },
                                     () => { delete window.__CORVELLA_APP__; },
                                     () => { __CORVELLA_APP__.slug = 'x'; },
                                     () => { __CORVELLA_APP__.analytics.key = 'x'; },
                                     () => { window.__CORVELLA_ERRORS__ = null; }]) {
                try { attempt(); outcomes.push('changed'); } catch (e) { outcomes.push(e.name); }
              }
              return outcomes;
            })()""", url=LAUNCHER_URL)
            self.assertEqual(attempts, ["TypeError"] * 5)

    def test_analytics_takes_the_early_errors_over(self):
        # Where no consent is asked first, analytics starts after the first paint and takes
        # the collector over: an error raised now is not left waiting in it.
        with Shell(env={"TZ": "America/New_York"}) as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            shell.evaluate("setTimeout(() => { throw new Error('late'); }); 0", url=LAUNCHER_URL)
            wait_for(lambda: self.state(shell)["queued"] == [],
                     message="analytics to take the collector over")


if __name__ == "__main__":
    unittest.main()
