"""The app account in real app pages: what new windows are told about it, the per-account names
in the pages' local storage, the copies a change of account deletes, and the closing of the open
app windows after a change."""

import json
import unittest

import testbed
from net_shell import (NetShellTest, app_page, expected_handshake, invoke, require_testbed,
                       storage_key, storage_name)
from shell_harness import LAUNCHER_URL

# Every key and value of the page's real storage, read through a frame of the same origin: the
# account script runs in the top document only, so the frame sees the storage as it is.
REAL_STORAGE = """new Promise((resolve, reject) => {
  const frame = document.createElement('iframe');
  frame.src = '/frame';
  frame.onload = () => {
    const real = frame.contentWindow.localStorage;
    const items = {};
    for (let i = 0; i < real.length; i++) items[real.key(i)] = real.getItem(real.key(i));
    frame.remove();
    resolve(items);
  };
  frame.onerror = reject;
  document.body.appendChild(frame);
})"""

# What the page itself sees of its storage.
VIEW = """(() => {
  const keys = [];
  for (let i = 0; i < localStorage.length; i++) keys.push(localStorage.key(i));
  const items = {};
  for (const key of keys) items[key] = localStorage.getItem(key);
  return {items, keys: Object.keys(localStorage).sort(), length: localStorage.length,
          isStorage: localStorage instanceof Storage};
})()"""

SHARE_INBOX = "corvella-share-inbox"
REMINDERS = "corvella-reminders:notes"
OWN_DATABASE = "notes-data"

# Fills the copies a change of account deletes, and a database of the app's own beside them.
FILL_COPIES = f"""(async () => {{
  const inbox = await caches.open('{SHARE_INBOX}');
  await inbox.put('/shared/photo.txt', new Response('shared'));
  for (const name of ['{REMINDERS}', '{OWN_DATABASE}']) {{
    await new Promise((resolve, reject) => {{
      const opening = indexedDB.open(name, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore('items');
      opening.onsuccess = () => {{ opening.result.close(); resolve(); }};
      opening.onerror = () => reject(opening.error);
    }});
  }}
  return true;
}})()"""

COPIES = f"""(async () => ({{
  inbox: await caches.has('{SHARE_INBOX}'),
  databases: (await indexedDB.databases()).map(d => d.name).sort(),
}}))()"""


def setUpModule():
    require_testbed()


class AccountStorageTest(NetShellTest):
    def switch_account(self, user):
        """Reports the launcher's account; with no app window open nothing has to close."""
        self.assertEqual(self.call("list_apps"), [])
        self.assertIsNone(self.call("app_account", {"user": user}))

    def reload(self, slug):
        self.evaluate(slug, "window.__before_reload = true; location.reload(); true")
        self.shell.wait_for_script("document.readyState === 'complete' && "
                                   "window.__before_reload === undefined", url=app_page(slug))

    def name_first_account(self, slug, user):
        """What the apps' web kit does: it names the first account, and the next document of the
        page takes per-account names up."""
        self.evaluate(slug, f"localStorage.setItem('corvella:account:first', "
                            f"{json.dumps(storage_name(user, slug))}); true")
        self.reload(slug)

    def real_storage(self, slug):
        return self.evaluate(slug, REAL_STORAGE)

    def view(self, slug):
        return self.evaluate(slug, VIEW)

    def reopen(self, slug, user):
        """Closes the app, reports the account and opens the app again under it."""
        self.assertIsNone(self.call("close_app", {"slug": slug}))
        self.switch_account(user)
        self.open_app(slug)

    def test_new_windows_are_told_the_account_state_they_were_built_under(self):
        # Never reported on this fresh start: no account member and no account script, so even
        # a page that names a first account keeps its plain storage and nothing is recorded.
        self.open_app("notes")
        self.assertEqual(self.evaluate("notes", "JSON.stringify(window.__CORVELLA_SHELL__)"),
                         expected_handshake(testbed.APPS["notes"]["device"]))
        self.evaluate("notes", "localStorage.setItem('note', 'plain'); true")
        self.name_first_account("notes", "alice")
        first = storage_name("alice", "notes")
        self.assertEqual(self.view("notes")["items"],
                         {"note": "plain", "corvella:account:first": first})
        self.assertNotIn("corvella:account", self.real_storage("notes"))

        # Signed out: the member is null and the script names the account "out".
        self.reopen("notes", None)
        self.assertEqual(self.evaluate("notes", "JSON.stringify(window.__CORVELLA_SHELL__)"),
                         expected_handshake(testbed.APPS["notes"]["device"], None))
        self.assertEqual(self.view("notes")["items"], {})
        self.evaluate("notes", "localStorage.setItem('note', 'signed out'); true")
        real = self.real_storage("notes")
        self.assertEqual((real["corvella@out:note"], real["note"], real["corvella:account"]),
                         ("signed out", "plain", "out"))

        # Signed in: each app gets its own key for the account.
        self.reopen("notes", "alice")
        self.open_app("chess")
        for slug in ("notes", "chess"):
            with self.subTest(slug=slug):
                self.assertEqual(
                    self.evaluate(slug, "JSON.stringify(window.__CORVELLA_SHELL__)"),
                    expected_handshake(testbed.APPS[slug]["device"], storage_key("alice", slug)))
        self.assertEqual(self.view("notes")["items"], {"note": "plain"})

    def test_accounts_keep_their_own_names_side_by_side_in_one_storage(self):
        alice, bob = storage_name("alice", "notes"), storage_name("bob", "notes")
        self.switch_account("alice")
        self.open_app("notes")
        self.name_first_account("notes", "alice")
        self.evaluate("notes", "localStorage.setItem('note', 'by alice'); "
                               "localStorage.draft = 'alice draft'; "
                               "localStorage.setItem('corvella:account:theme', 'dark'); true")

        self.reopen("notes", "bob")
        self.assertEqual(self.view("notes"),
                         {"items": {}, "keys": [], "length": 0, "isStorage": True})
        # Keys that begin with "corvella:account" are the same for every account.
        self.assertEqual(self.evaluate("notes", "[localStorage.getItem('corvella:account:theme'), "
                                                "'note' in localStorage, localStorage.note]"),
                         ["dark", False, None])
        self.evaluate("notes", "localStorage.setItem('note', 'by bob'); "
                               "localStorage.other = 'bob other'; true")
        self.assertEqual(self.real_storage("notes"), {
            "corvella:account:first": alice, "corvella:account": bob,
            "corvella:account:theme": "dark", "note": "by alice", "draft": "alice draft",
            f"corvella@{bob}:note": "by bob", f"corvella@{bob}:other": "bob other"})

        # clear() takes the account's own keys only.
        self.evaluate("notes", "localStorage.clear(); localStorage.kept = 'bob kept'; true")
        self.assertEqual(self.view("notes")["items"], {"kept": "bob kept"})

        self.reopen("notes", "alice")
        self.assertEqual(self.view("notes"), {
            "items": {"note": "by alice", "draft": "alice draft"}, "keys": ["draft", "note"],
            "length": 2, "isStorage": True})
        # The first account's clear() keeps other accounts' keys and the shared ones.
        self.evaluate("notes", "localStorage.clear(); true")
        self.assertEqual(self.real_storage("notes"), {
            "corvella:account:first": alice, "corvella:account": alice,
            "corvella:account:theme": "dark", f"corvella@{bob}:kept": "bob kept"})

    def test_a_change_of_account_deletes_the_share_inbox_and_reminders_once(self):
        self.switch_account("alice")
        self.open_app("notes")
        self.name_first_account("notes", "alice")
        self.assertTrue(self.evaluate("notes", FILL_COPIES))
        # Loads under the same account keep them.
        self.reload("notes")
        self.assertEqual(self.evaluate("notes", COPIES),
                         {"inbox": True, "databases": sorted([OWN_DATABASE, REMINDERS])})

        self.reopen("notes", "bob")
        self.shell.wait_for_script(
            f"{COPIES}.then(c => !c.inbox && c.databases.join() === '{OWN_DATABASE}')",
            url=app_page("notes"), message="the share inbox and the reminders to be deleted")
        self.assertEqual(self.real_storage("notes")["corvella:account"],
                         storage_name("bob", "notes"))

        # The shell remembers the account across a restart, so the page finds it unchanged and
        # deletes nothing.
        self.assertTrue(self.evaluate("notes", FILL_COPIES))
        self.restart_shell()
        self.open_app("notes")
        self.assertEqual(self.evaluate("notes", "window.__CORVELLA_SHELL__.account"),
                         storage_key("bob", "notes"))
        self.assertEqual(self.evaluate("notes", COPIES),
                         {"inbox": True, "databases": sorted([OWN_DATABASE, REMINDERS])})

    def test_a_change_of_account_hides_the_app_windows_then_closes_them(self):
        self.open_app("notes")
        self.open_app("weather")
        self.call("open_tool", {"slug": "converter"})
        tool = self.shell.wait_for_window("Converter", mapped=True)
        old_notes = self.shell.window("Notes")

        self.shell.evaluate(
            "window.__started = performance.now(); "
            f"window.__changed = {invoke('app_account', {'user': 'alice'})}"
            ".then(() => { window.__answered = true; return performance.now() - __started; }); "
            "true", url=LAUNCHER_URL)
        # Hidden at once, still there (and still listed) until the pause is over.
        for title in ("Notes", "Weather"):
            self.shell.wait_for_window(title, mapped=False)
        listed = self.call("list_apps")
        if not self.shell.evaluate("window.__answered === true", url=LAUNCHER_URL):
            self.assertEqual(listed, ["weather", "notes"])
        # An app opened meanwhile waits until the old windows are gone, then opens afresh.
        self.shell.evaluate(f"window.__reopened = {invoke('open_app', {'slug': 'notes'})}; true",
                            url=LAUNCHER_URL)

        waited = self.shell.evaluate("window.__changed", url=LAUNCHER_URL)
        self.assertGreaterEqual(waited, 2500)
        self.assertIsNone(self.shell.evaluate("window.__reopened", url=LAUNCHER_URL))
        self.wait_window_gone("Weather")
        notes = self.shell.wait_for_window("Notes", mapped=True)
        self.assertNotEqual(notes.id, old_notes.id)
        self.assertEqual(self.call("list_apps"), ["notes"])
        self.shell.wait_for_load(url=app_page("notes"))
        self.assertEqual(self.evaluate("notes", "window.__CORVELLA_SHELL__.account"),
                         storage_key("alice", "notes"))
        # The old window's end took nothing of the new one's with it.
        answer = self.bridge_answer("notes", {"v": 1, "id": "after-change", "cap": "notify.ask",
                                              "method": "state"})
        self.assertTrue(answer["ok"], answer)
        # Tool windows are no app windows: untouched.
        self.assertTrue(self.shell.window("Converter").mapped)
        self.assertEqual(self.shell.window("Converter").id, tool.id)

        # The same account again changes nothing: the window is neither hidden nor closed.
        self.assertIsNone(self.call("app_account", {"user": "alice"}))
        self.assertEqual(self.shell.window("Notes").id, notes.id)
        self.assertTrue(self.shell.window("Notes").mapped)
        for user in ("a.b", "x" * 129, "-", "", "ünï"):
            with self.subTest(user=user):
                self.assertEqual(self.refusal("app_account", {"user": user}),
                                 "not a page the launcher opens outside itself")
        self.assertTrue(self.shell.window("Notes").mapped)


if __name__ == "__main__":
    unittest.main()
