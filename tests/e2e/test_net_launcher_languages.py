"""The launcher in the desktop's language, on the real binary: the language comes from LANGUAGE
(no generated locale needed), the page is marked with it (lang, and dir rtl for Arabic), the
screens show its words and mirror right to left, the maker's services are asked in it
(Accept-Language) and answer in it (the site's sign-in methods), words stay whole where they must
(a date, the consent bar's answers in a European time zone, tab labels beside the scroll cue),
and each language's screens are kept as pictures."""

import unittest

import testbed
from launcher_ui import LAYOUT_FAULTS, LauncherUiTest
from shell_harness import LAUNCHER_TITLE, resize_x_window

SIGN_IN_METHODS_PATH = "/api/auth/sign-in-methods"
CATALOG_PATH = "/v1/catalog"


def header(entry, name):
    return entry["header"].get(name)


class LanguageChecks:
    """What every language case checks; the classes below name the language and its words."""

    language = None
    lang = None
    direction = None
    accept_language = None
    # A time zone where analytics asks first: the consent bar stays on screen throughout.
    zone = None
    words = {}

    def start_shell(self):
        # The desktop names its language the way desktops do; the C locale stays for the rest.
        self.shell_env.update({"LANGUAGE": self.language, "LANG": "C.UTF-8", "LC_ALL": None,
                               "LC_MESSAGES": None})
        if self.zone:
            self.shell_env["TZ"] = self.zone
        super().start_shell()

    def page(self, expression):
        return self.launcher.evaluate(expression)

    def texts(self, selector):
        return self.page(f"[...document.querySelectorAll({selector!r})]"
                         ".map((e) => e.textContent.trim())")

    def test_shows_asks_and_lays_out_in_the_desktops_language(self):
        launcher = self.launcher
        launcher.wait("document.querySelector('[data-testid=sign-in-button]')", "the first screen")
        self.assertEqual(self.page("navigator.language"), self.language)
        self.assertEqual(self.page("[document.documentElement.lang, document.documentElement.dir]"),
                         [self.lang, self.direction])
        self.assertEqual(self.texts("[data-testid=sign-in-button]"), [self.words["sign_in"]])

        # The site is asked in the launcher's language and answers in it.
        methods = self.mock.wait_for_request(host=testbed.SITE_DOMAIN, path=SIGN_IN_METHODS_PATH)
        self.assertEqual(header(methods, "accept-language"), self.accept_language)
        launcher.wait(f"document.querySelector('.first-screen__methods')?.textContent"
                      f".includes({self.words['method']!r})", "the site's sign-in methods")
        launcher.picture(f"language-{self.language}-sign-in")

        launcher.sign_in()
        self.assertEqual(self.texts("[role=tab]")[:4], self.words["tabs"])
        launcher.select_tab("apps")
        launcher.wait("document.querySelectorAll('#launcher-panel li[data-slug]').length > 3",
                      "the catalogue")
        catalog = self.mock.wait_for_request(host=testbed.API_HOST, path=CATALOG_PATH)
        self.assertEqual(header(catalog, "accept-language"), self.accept_language)

        # Right to left the brand stands at the right edge and the first tab right of the
        # second; left to right the other way round.
        layout = self.page("""(() => {
          const box = (selector) => document.querySelector(selector).getBoundingClientRect();
          const tabs = [...document.querySelectorAll('[role=tab]')].map((tab) =>
            tab.getBoundingClientRect().left);
          const brand = box('.launcher__brand');
          return {width: window.innerWidth, brandLeft: brand.left, brandRight: brand.right,
                  firstTab: tabs[0], secondTab: tabs[1],
                  overflow: document.documentElement.scrollWidth - window.innerWidth};
        })()""")
        self.assertLessEqual(layout["overflow"], 0, layout)
        self.assertEqual(self.page(LAYOUT_FAULTS), [])
        launcher.wait_for_icons_in_view()
        if self.direction == "rtl":
            self.assertGreater(layout["brandLeft"], layout["width"] / 2, layout)
            self.assertGreater(layout["firstTab"], layout["secondTab"], layout)
        else:
            self.assertLess(layout["brandRight"], layout["width"] / 2, layout)
            self.assertLess(layout["firstTab"], layout["secondTab"], layout)
        launcher.picture(f"language-{self.language}-apps")

        # A count in the language's own plural form.
        launcher.press("k", ctrlKey=True)
        launcher.wait("document.activeElement?.matches('input.search__field')", "the search field")
        launcher.type_into("input.search__field", "weath")
        launcher.wait(f"document.querySelector('#launcher-panel').textContent"
                      f".includes({self.words['one_result']!r})", "one result, in words")

        launcher.select_tab("settings")
        launcher.wait(f"document.querySelector('#launcher-panel').textContent"
                      f".includes({self.words['notifications']!r})", "the settings")
        launcher.picture(f"language-{self.language}-settings")

        # In a window 360 px wide Home's words stay whole: the legal notice's date on one line,
        # no tab label under the tab row's scroll cue.
        window = self.shell.wait_for_window(LAUNCHER_TITLE, mapped=True)
        resize_x_window(window.id, 360, 700)
        launcher.wait("window.innerWidth === 360", "a launcher 360 px wide")
        launcher.select_tab("home")
        launcher.wait("document.querySelector('.legal-notice__date')", "the legal notice")
        self.assertEqual(self.page(LAYOUT_FAULTS), [])
        launcher.picture(f"language-{self.language}-home-360")


class ArabicLauncherTest(LanguageChecks, LauncherUiTest):
    language = "ar"
    lang = "ar"
    direction = "rtl"
    accept_language = "ar, en;q=0.9"
    words = {
        "sign_in": "تسجيل الدخول",
        "method": "المتابعة باستخدام البريد الإلكتروني",
        "tabs": ["الرئيسية", "التطبيقات", "الألعاب", "الأدوات"],
        "one_result": "نتيجة واحدة",
        "notifications": "الإشعارات",
    }


class JapaneseLauncherTest(LanguageChecks, LauncherUiTest):
    language = "ja"
    lang = "ja"
    direction = "ltr"
    accept_language = "ja, en;q=0.9"
    words = {
        "sign_in": "ログイン",
        "method": "メールアドレスで続行",
        "tabs": ["ホーム", "アプリ", "ゲーム", "ツール"],
        "one_result": "1 件の結果",
        "notifications": "通知",
    }


class GermanLauncherTest(LanguageChecks, LauncherUiTest):
    language = "de"
    lang = "de"
    direction = "ltr"
    accept_language = "de, en;q=0.9"
    zone = "Europe/Berlin"
    words = {
        "sign_in": "Anmelden",
        "method": "Weiter mit E-Mail",
        "tabs": ["Start", "Apps", "Spiele", "Tools"],
        "one_result": "1 Treffer",
        "notifications": "Benachrichtigungen",
    }

    def test_shows_asks_and_lays_out_in_the_desktops_language(self):
        super().test_shows_asks_and_lays_out_in_the_desktops_language()
        self.assertTrue(self.page("!!document.querySelector('.cv-consent__button')"),
                        "the consent bar, whose answers were checked")


if __name__ == "__main__":
    unittest.main()
