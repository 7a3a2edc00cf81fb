"""Shared pieces of the end-to-end tests that open app and tool windows in the test bed.

Each test starts the real shell on a data folder of its own, so app account, hand-off, catalogue
and the web views' storage all begin as on a first start; the launcher page then drives the
shell through its command channel, as the real launcher does.
"""

import hashlib
import json
import os
import signal
import tempfile
import time
import unittest

from Xlib import X
from Xlib.protocol import event as xevent

import testbed
from shell_harness import IDENTIFIER, LAUNCHER_URL, ScriptError, Shell, wait_for, x_connection
from patience import deadline_after

APPS_DOMAIN = testbed.APPS_DOMAIN
SITE_DOMAIN = testbed.SITE_DOMAIN

# What an app origin serves besides pages: the shell and WebKit may fetch these at any time.
NOT_PAGES = frozenset(["/favicon.ico", "/icon-192.png", "/icons/icon-192.png",
                       "/icons/icon-512.png", "/manifest.webmanifest"])

# A hand-off token as the launcher gives it: "v1.<distinct id>.<session id>.<consent>".
HANDOFF = "v1.distinct_0042.session-0042.1"

# What the handshake lists on Linux at version 0.3.4, from the capability registry's rules: a
# declarable capability that Linux does not provide (mode "no" or "later") is listed as
# "unsupported_platform" whatever the app declares; one that Linux provides only from a later
# version is left out (every other one but notify.ask needs 1.0.0, camera and location among
# them); notify.ask (native since 0.1.0) is "ready" for an app that declares it, else "disabled".
NOT_PROVIDED_ON_LINUX = [
    "activity", "ai.describeImage", "ai.detectLanguage", "ai.ocr", "ai.prompt", "ai.proofread",
    "ai.rewrite", "ai.summarize", "ai.transcribe", "ai.translate", "barometer",
    "bluetooth.classic", "contacts", "contacts.read", "depthCapture", "fileSystemAccess",
    "haptics", "health", "location.session", "nfc", "proximity", "share", "speechRecognition",
    "uwb",
]
NO_ACCOUNT_STATE = object()
# A window sends pages to the system browser at most once a second; a little more than that
# after one went out, a refused page is refused for what it is, not for coming too soon.
OUTSIDE_SPACING_S = 1.1

# Asks for the location; the page keeps the outcome in window.__location ('waiting' until then).
ASK_LOCATION = """(() => {
  window.__location = 'waiting';
  navigator.geolocation.getCurrentPosition(
      () => { window.__location = 'position'; },
      error => { window.__location = 'error ' + error.code; });
  return true;
})()"""


def expected_handshake(device_entries, account=NO_ACCOUNT_STATE):
    """The handshake JSON text the shell gives an app with these device entries; `account` is
    the storage key or None, and the member is left out while the shell knows no account."""
    capabilities = {name: {"version": 1, "state": "unsupported_platform"}
                    for name in NOT_PROVIDED_ON_LINUX}
    declared = "device:notify.ask" in device_entries
    capabilities["notify.ask"] = {"version": 1, "state": "ready" if declared else "disabled"}
    handshake = {"version": "0.3.4", "protocol": 1, "platform": "linux", "store": "direct",
                 "capabilities": dict(sorted(capabilities.items()))}
    if account is not NO_ACCOUNT_STATE:
        handshake["account"] = account
    return json.dumps(handshake, separators=(",", ":"))


def require_testbed():
    if not testbed.in_testbed():
        raise RuntimeError("run this test through tests/e2e/testbed/run-in-netns.sh")


def app_host(slug):
    return f"{slug}.{APPS_DOMAIN}"


def app_page(slug):
    """The URL prefix that picks the app's page among the inspector's targets."""
    return f"https://{app_host(slug)}/"


def invoke(command, args=None):
    return (f"window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|{command}', "
            f"{json.dumps(args or {})})")


def storage_key(account_id, slug):
    """The per-app storage key of an account: SHA-256 of the account and the app, in hex."""
    text = f"corvella-app-account:{account_id}:{slug}"
    return hashlib.sha256(text.encode()).hexdigest()


def storage_name(account_id, slug):
    """What the account script calls the account: the first 16 characters of its key."""
    return storage_key(account_id, slug)[:16]


def send_close_request(window_id):
    """Asks a window to close as a window manager passes on its close button."""
    connection = x_connection()
    window = connection.create_resource_object("window", window_id)
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete = connection.intern_atom("WM_DELETE_WINDOW")
    message = xevent.ClientMessage(window=window, client_type=protocols,
                                   data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    connection.flush()


class NetShellTest(unittest.TestCase):
    """The shell on a fresh data folder, its launcher loaded and (unless a test class turns
    keep_catalog off to keep its own) the mock's catalogue kept."""

    keep_catalog = True
    # The shell's arguments, and what is added to its environment (None removes a variable).
    shell_args = ()
    extra_shell_env = {}

    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        folders = tempfile.TemporaryDirectory()
        self.addCleanup(folders.cleanup)
        self.shell_env = {"XDG_DATA_HOME": folders.name + "/data",
                          "XDG_CACHE_HOME": folders.name + "/cache", **self.extra_shell_env}
        self.start_shell()

    def start_shell(self):
        self.shell = Shell(*self.shell_args, env=self.shell_env).start()
        self.addCleanup(self.shell.stop)
        self.shell.wait_for_load(url=LAUNCHER_URL)
        if self.keep_catalog:
            self.keep_mock_catalog()

    def restart_shell(self):
        """Ends the shell and starts it again on the same data folder.

        The web views' storage is written by WebKit's own processes, which finish their writes
        and exit by themselves once the shell is gone; they are given the time to, as on a
        desktop, before anything left of the shell's process group is killed."""
        group = self.shell.pid
        self.shell.process.send_signal(signal.SIGTERM)
        self.shell.wait_exit()

        def group_gone():
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                return True
            return False
        try:
            wait_for(group_gone, timeout=15, message="the web processes to exit")
        finally:
            self.shell.stop()
        self.start_shell()

    # the launcher's commands

    def call(self, command, args=None, timeout=20):
        return self.shell.evaluate(invoke(command, args), url=LAUNCHER_URL, timeout=timeout)

    def refusal(self, command, args=None):
        """The error text a command is rejected with (a resolved call fails the test)."""
        try:
            answer = self.call(command, args)
        except ScriptError as error:
            return error.value
        self.fail(f"{command} {args} resolved with {answer!r}")

    def take_over_reminder_reports(self):
        """Holds back the launcher's own reminders_status calls (a signed-out launcher reports
        so every 20 s), so that what the test reports with report_reminders stands."""
        self.call("reminders_status", {"signedIn": False})
        self.shell.evaluate("""(() => {
          const handler = window.webkit.messageHandlers.corvellaInvoke;
          const post = handler.postMessage.bind(handler);
          window.__testPost = post;
          handler.postMessage = message => message.cmd === 'plugin:app-host|reminders_status'
            ? new Promise(() => {}) : post(message);
          return true;
        })()""", url=LAUNCHER_URL)

    def report_reminders(self, report):
        """A reminders_status call of the test's own, past take_over_reminder_reports."""
        return self.shell.evaluate(
            f"window.__testPost({{cmd: 'plugin:app-host|reminders_status', "
            f"args: {json.dumps(report)}}}).then(JSON.parse)", url=LAUNCHER_URL)

    def set_test_handoff(self):
        """Gives the shell the test's hand-off token once the launcher has given its own.

        The launcher's analytics client hands the shell a token of its own once it is ready, which
        comes after the launcher's first screen; set earlier, the test's token would be replaced."""
        deadline = deadline_after(20)
        while not self.launcher_handoff_given():
            if time.monotonic() > deadline:
                self.fail("the launcher never handed the shell its analytics token")
            time.sleep(0.1)
        self.assertIsNone(self.call("set_handoff", {"value": HANDOFF}))

    def launcher_handoff_given(self):
        for root, dirs, names in os.walk(self.shell_env["XDG_DATA_HOME"]):
            dirs[:] = [d for d in dirs if d != "webview"]
            if "handoff" in names:
                with open(os.path.join(root, "handoff"), encoding="utf-8",
                          errors="replace") as f:
                    return f.read().startswith("v1.")
        return False

    def keep_mock_catalog(self):
        """Hands the catalogue the mock serves to the shell, as the launcher does after its
        fetch; app lookups read it."""
        answer = testbed.https_get(testbed.CATALOG_URL)
        kept = self.call("catalog_keep", {"answer": {
            "status": answer.status, "etag": answer.header("etag"),
            "cacheControl": answer.header("cache-control"), "body": answer.text}})
        self.assertTrue(kept["changed"], kept)

    def keep_catalog_with(self, slug, **members):
        """Hands the shell the mock's catalogue with these members of the app's entry replaced,
        as if the service listed the app so."""
        document = testbed.https_get(testbed.CATALOG_URL).json()
        for entry in document["entries"]:
            if entry["slug"] == slug:
                entry.update(members)
        kept = self.call("catalog_keep", {"answer": {
            "status": 200, "etag": None, "cacheControl": None, "body": json.dumps(document)}})
        self.assertTrue(kept["changed"], kept)

    # pages and windows

    def evaluate(self, slug, expression, **options):
        return self.shell.evaluate(expression, url=app_page(slug), **options)

    def bridge_answer(self, slug, request):
        """Posts a request through the page's bridge and answers the first answer with its id.
        The bridge answers only pages whose window has a live session; a page without one
        gets no answer, and the call then runs into its time limit."""
        return self.evaluate(slug, f"""new Promise(resolve => {{
          const request = {json.dumps(request)};
          const stop = window.__CORVELLA_BRIDGE__.listen(text => {{
            const answer = JSON.parse(text);
            if (answer.id === request.id) {{ stop(); resolve(answer); }}
          }});
          window.__CORVELLA_BRIDGE__.post(JSON.stringify(request));
        }})""")

    def open_app(self, slug, path=None):
        """Opens the app and waits until its page has loaded; answers the request the page's
        load made at the mock."""
        since = self.mock.last_seq()
        args = {"slug": slug} if path is None else {"slug": slug, "path": path}
        self.assertIsNone(self.call("open_app", args))
        entry = self.mock.wait_for_request(host=app_host(slug), method="GET", since=since,
                                           predicate=lambda e: e["pathname"] not in NOT_PAGES)
        self.shell.wait_for_load(url=app_page(slug))
        return entry

    def page_requests(self, host, since):
        """The page loads logged at the host since `since` (icons and the like left out)."""
        return [e for e in self.mock.requests(host=host, since=since)
                if e["pathname"] not in NOT_PAGES]

    def staging_root(self):
        """Where downloads wait for their place: "downloads" in the shell's cache folder."""
        return os.path.join(self.shell_env["XDG_CACHE_HOME"], IDENTIFIER, "downloads")

    def staging_folders(self):
        """The download staging folders there, by name (the lock files left out)."""
        root = self.staging_root()
        if not os.path.isdir(root):
            return []
        return sorted(name for name in os.listdir(root)
                      if os.path.isdir(os.path.join(root, name)))

    def wait_window_gone(self, title, timeout=20):
        wait_for(lambda: self.shell.window(title) is None, timeout,
                 message=f"window {title!r} to be destroyed")

    def wait_list_apps(self, expected, timeout=10):
        """A window closed through X is forgotten once the main loop has taken the close
        request, some time after the test sent it: waits for the expected list."""
        deadline = deadline_after(timeout)
        while True:
            listed = self.call("list_apps")
            if listed == expected or time.monotonic() > deadline:
                self.assertEqual(listed, expected)
                return
            time.sleep(0.1)


class DesktopHomeTest(NetShellTest):
    """NetShellTest with a home folder of the test's own that holds a Desktop folder, so that a
    pinned app's desktop copy is written there."""

    def setUp(self):
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        self.home = home.name
        os.makedirs(os.path.join(self.home, "Desktop"))
        super().setUp()

    def start_shell(self):
        self.shell_env["HOME"] = self.home
        super().start_shell()

    def pinned_icon(self, slug):
        """Pins the app and answers the bytes of the icon file its shortcut was given."""
        self.assertIs(self.call("pin_shortcut", {"slug": slug, "name": slug.title()},
                                timeout=40), True)
        icon = os.path.join(self.shell_env["XDG_DATA_HOME"], IDENTIFIER, "shortcut-icons",
                            slug + ".png")
        with open(icon, "rb") as file:
            return file.read()


class SharedNetShellTest(NetShellTest):
    """NetShellTest with one shell for the whole class: started before the first test on a fresh
    data folder, ended after the last. Tests must leave the shell as they found it."""

    @classmethod
    def setUpClass(cls):
        cls.mock = testbed.Mock()
        cls.mock.reset()
        cls._folders = tempfile.TemporaryDirectory()
        cls.shell_env = {"XDG_DATA_HOME": cls._folders.name + "/data",
                         "XDG_CACHE_HOME": cls._folders.name + "/cache", **cls.extra_shell_env}
        cls.shell = Shell(*cls.shell_args, env=cls.shell_env).start()
        try:
            cls.shell.wait_for_load(url=LAUNCHER_URL)
            if cls.keep_catalog:
                answer = testbed.https_get(testbed.CATALOG_URL)
                cls.shell.evaluate(invoke("catalog_keep", {"answer": {
                    "status": answer.status, "etag": answer.header("etag"),
                    "cacheControl": answer.header("cache-control"), "body": answer.text}}),
                    url=LAUNCHER_URL)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        cls._folders.cleanup()

    def setUp(self):
        pass
