// Runs the page scripts in a JavaScript engine against small stand-ins for the page's window,
// storage and fetch, to check what a page sees. Needs Node.js on the PATH; skipped without it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "apps/account_storage.h"
#include "windows/page_scripts.h"

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

// Searches each PATH folder in order for an executable named node, as a shell resolves the bare
// command. Returns nothing when PATH is unset or no folder holds one.
std::optional<fs::path> find_node() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry between two colons is skipped rather than read as the current folder.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / "node";
    // access with X_OK checks execute permission, so a file that exists but cannot run is passed
    // over.
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// status keeps -1 when the pipe could not be opened, and expect_ok then reports that as a failure.
struct NodeRun {
  int status = -1;
  std::string output;
};

// Writes the scripts and the checks into one file and runs it; the checks print "ok" last.
NodeRun run_checks(const fs::path& node, const nlohmann::json& scripts, std::string_view checks) {
  // The process id in the name keeps test processes that run at the same time from writing each
  // other's file.
  const fs::path file =
      fs::temp_directory_path() / ("corvella-page-scripts-" + std::to_string(getpid()) + ".js");
  {
    // The stream closes at the end of this block, so the file is complete before node reads it.
    std::ofstream out(file);
    // The scripts object is written as JSON text, which node reads as an object literal, so the
    // checks see each script as a string property of scripts. Strict mode makes writes to frozen
    // or read-only properties throw.
    out << "\"use strict\";\nconst scripts = " << scripts.dump() << ";\n" << checks;
  }
  NodeRun run;
  // stderr is merged into the pipe so that a thrown assertion's stack ends up in output for the
  // failure message.
  const std::string command = node.string() + " " + file.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) {
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    // fread returns 0 both at the end and on error, so a read error only cuts the output short.
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
      run.output.append(buffer.data(), read);
    }
    // pclose gives the shell's wait status, which is 0 only when node exited normally with code 0.
    run.status = pclose(pipe);
  }
  // The file is removed whether or not node could be started.
  fs::remove(file);
  return run;
}

// Shared stand-ins: a storage type with a prototype like the page's, and a runner that gives a
// script its own window.
constexpr std::string_view kPrelude = R"js(
const assert = require("assert");
const hidden = new WeakMap();
class Storage {
  constructor() { hidden.set(this, new Map()); }
  getItem(k) { const m = hidden.get(this); k = String(k); return m.has(k) ? m.get(k) : null; }
  setItem(k, v) { hidden.get(this).set(String(k), String(v)); }
  removeItem(k) { hidden.get(this).delete(String(k)); }
  clear() { hidden.get(this).clear(); }
  key(i) { const keys = [...hidden.get(this).keys()]; return i < keys.length ? keys[i] : null; }
  get length() { return hidden.get(this).size; }
}
const entries = (storage) => Object.fromEntries([...hidden.get(storage).entries()]);
function makeWindow(storage) {
  const win = { deleted: [], cachesDeleted: [], fetches: [], alerts: 0 };
  win.top = win;
  win.localStorage = storage;
  win.indexedDB = { deleteDatabase: (name) => { win.deleted.push(name); } };
  win.caches = { delete: (name) => { win.cachesDeleted.push(name); return Promise.resolve(true); } };
  win.respond = (init) => Promise.resolve({ status: 200, text: () => Promise.resolve("") });
  win.fetch = (url, init) => { win.fetches.push([url, init]); return win.respond(init); };
  return win;
}
function run(script, win) {
  new Function("window", "globalThis", "fetch", "caches", "alert", script)(
      win, win, win.fetch, win.caches, () => { win.alerts++; });
}
const tick = () => new Promise((resolve) => setImmediate(resolve));
)js";

// Checks three things about the handshake script. It defines __CORVELLA_SHELL__ as an enumerable,
// read-only, non-configurable property holding a deep-frozen copy of the JSON. A JSON text full of
// quote-breaking characters arrives as plain data without calling alert. A property the page
// defined first is left as it was, with no error.
constexpr std::string_view kHandshakeChecks = R"js(
(async () => {
  const win = makeWindow(new Storage());
  run(scripts.handshake, win);
  const shell = win.__CORVELLA_SHELL__;
  assert.deepStrictEqual(shell, JSON.parse(scripts.handshakeJson));
  const own = Object.getOwnPropertyDescriptor(win, "__CORVELLA_SHELL__");
  assert.strictEqual(own.writable, false);
  assert.strictEqual(own.configurable, false);
  assert.strictEqual(own.enumerable, true);
  assert.ok(Object.isFrozen(shell));
  assert.ok(Object.isFrozen(shell.capabilities));
  assert.ok(Object.isFrozen(shell.capabilities["notify.ask"]));
  assert.throws(() => { shell.capabilities["notify.ask"].state = "ready"; }, TypeError);
  assert.throws(() => { delete win.__CORVELLA_SHELL__; }, TypeError);

  // A text that would break out of a string is only ever data.
  const hostile = makeWindow(new Storage());
  run(scripts.hostileHandshake, hostile);
  assert.strictEqual(hostile.alerts, 0);
  assert.strictEqual(hostile.__CORVELLA_SHELL__.a, "\"));alert(1);//");

  // A page that got there first keeps its value, and nothing is thrown.
  const taken = makeWindow(new Storage());
  Object.defineProperty(taken, "__CORVELLA_SHELL__", { value: 1 });
  run(scripts.handshake, taken);
  assert.strictEqual(taken.__CORVELLA_SHELL__, 1);
  console.log("ok");
})().catch((e) => { console.log(e.stack); process.exit(1); });
)js";

// The bridge is non-enumerable and frozen, rejects non-string posts and non-function listeners,
// and sends nothing on setup. A post makes one POST to the Linux endpoint and hands the reply text
// to each listener after the fetch settles, which is why the checks await tick. A listener added
// twice runs twice, and a throwing listener does not stop the rest. A listener added during
// delivery first hears the next reply. Non-200 statuses, empty or unreadable bodies, and rejected
// or synchronously throwing fetches deliver nothing. Running the script again keeps the first
// bridge.
constexpr std::string_view kChannelChecks = R"js(
(async () => {
  const win = makeWindow(new Storage());
  run(scripts.channel, win);
  const bridge = win.__CORVELLA_BRIDGE__;
  assert.ok(Object.isFrozen(bridge));
  assert.strictEqual(Object.getOwnPropertyDescriptor(win, "__CORVELLA_BRIDGE__").enumerable, false);
  assert.throws(() => bridge.post(5), { name: "TypeError", message: "the bridge carries strings" });
  assert.throws(() => bridge.listen(null), { name: "TypeError", message: "listen takes a function" });
  assert.strictEqual(win.fetches.length, 0);

  const got = [];
  const twice = (text) => got.push("twice:" + text);
  const stopTwice = bridge.listen(twice);
  bridge.listen(twice);
  bridge.listen(() => { throw new Error("a listener's own fault"); });
  let late = null;
  bridge.listen((text) => { if (!late) late = bridge.listen((t) => got.push("late:" + t)); });
  win.respond = () => Promise.resolve({ status: 200, text: () => Promise.resolve("A") });
  assert.strictEqual(bridge.post("{\"id\":\"1\"}"), undefined);
  await tick();
  assert.deepStrictEqual(got, ["twice:A", "twice:A"]);
  const [url, init] = win.fetches[0];
  assert.strictEqual(url, "corvella-bridge://localhost/");
  assert.deepStrictEqual(init, {
    method: "POST", mode: "cors", credentials: "omit", cache: "no-store",
    referrerPolicy: "no-referrer", headers: { "content-type": "text/plain;charset=UTF-8" },
    body: "{\"id\":\"1\"}",
  });

  // Each call of the unsubscribe function removes one occurrence.
  stopTwice();
  got.length = 0;
  bridge.post("x");
  await tick();
  assert.deepStrictEqual(got, ["twice:A", "late:A"]);
  stopTwice();
  stopTwice();
  got.length = 0;
  bridge.post("x");
  await tick();
  assert.deepStrictEqual(got, ["late:A"]);

  got.length = 0;
  for (const answer of [
         { status: 204, text: () => Promise.resolve("dropped") },
         { status: 200, text: () => Promise.resolve("") },
         { status: 200, text: () => Promise.reject(new Error("read")) }]) {
    win.respond = () => Promise.resolve(answer);
    bridge.post("x");
  }
  win.respond = () => Promise.reject(new TypeError("network"));
  bridge.post("x");
  win.respond = () => { throw new TypeError("refused before sending"); };
  bridge.post("x");
  await tick();
  assert.deepStrictEqual(got, []);

  // A second run keeps the first channel.
  run(scripts.channel, win);
  assert.strictEqual(win.__CORVELLA_BRIDGE__, bridge);
  console.log("ok");
})().catch((e) => { console.log(e.stack); process.exit(1); });
)js";

// Checks the storage view the account script puts on the window. Nothing changes until the
// first-account marker is set, or when the window is not the top one. For the first account, plain
// names map straight through, while reserved names stay readable but are left out of length, key
// and enumeration and survive clear. A signed-out window reads and writes under corvella@out:. The
// script deletes the share-inbox cache and the reminders database only when the recorded account
// differs from this one. Unreadable storage must not throw.
constexpr std::string_view kAccountChecks = R"js(
(async () => {
  const keyA = scripts.keyA.slice(0, 16);

  // Until the web kit has chosen a first account, the page keeps its plain storage.
  {
    const real = new Storage();
    real.setItem("k", "v");
    const win = makeWindow(real);
    run(scripts.accountA, win);
    assert.strictEqual(win.localStorage, real);
    assert.deepStrictEqual(win.deleted, []);
    assert.deepStrictEqual(entries(real), { k: "v" });
  }

  // Not the top window: nothing happens.
  {
    const real = new Storage();
    real.setItem("corvella:account:first", keyA);
    const win = makeWindow(real);
    win.top = {};
    run(scripts.accountA, win);
    assert.strictEqual(win.localStorage, real);
  }

  // The first account keeps the plain names.
  {
    const real = new Storage();
    real.setItem("corvella:account:first", keyA);
    real.setItem("plain", "1");
    real.setItem("corvella@out:hidden", "2");
    const win = makeWindow(real);
    run(scripts.accountA, win);
    const view = win.localStorage;
    assert.notStrictEqual(view, real);
    assert.ok(view instanceof Storage);
    assert.strictEqual(view.getItem("plain"), "1");
    assert.strictEqual(view.getItem("corvella@out:hidden"), "2");
    assert.strictEqual(view.length, 1);
    assert.strictEqual(view.key(0), "plain");
    assert.strictEqual(view.key(1), null);
    assert.deepStrictEqual(Object.keys(view), ["plain"]);
    assert.strictEqual(view["corvella:account:first"], keyA);
    view.clear();
    assert.deepStrictEqual(entries(real), {
      "corvella:account:first": keyA, "corvella@out:hidden": "2", "corvella:account": keyA,
    });
    assert.deepStrictEqual(win.cachesDeleted, ["corvella-share-inbox"]);
    assert.deepStrictEqual(win.deleted, ["corvella-reminders:notes"]);
    const descriptor = Object.getOwnPropertyDescriptor(win, "localStorage");
    assert.strictEqual(descriptor.writable, false);
    assert.strictEqual(descriptor.configurable, true);
    assert.strictEqual(descriptor.enumerable, true);
  }

  // Signed out, beside another first account: names under "corvella@out:".
  {
    const real = new Storage();
    real.setItem("corvella:account:first", keyA);
    real.setItem("corvella:account", keyA);
    real.setItem("mine", "a");
    const win = makeWindow(real);
    run(scripts.signedOut, win);
    const view = win.localStorage;
    assert.strictEqual(view.getItem("mine"), null);
    view.setItem("mine", "out");
    view.other = 5;
    assert.strictEqual(real.getItem("corvella@out:mine"), "out");
    assert.strictEqual(view.mine, "out");
    assert.strictEqual(view.other, "5");
    assert.ok("mine" in view);
    assert.ok(!("absent" in view));
    assert.ok("getItem" in view);
    assert.deepStrictEqual(Object.keys(view), ["mine", "other"]);
    assert.deepStrictEqual(Object.getOwnPropertyDescriptor(view, "mine"),
                           { value: "out", writable: true, enumerable: true, configurable: true });
    assert.strictEqual(Object.getOwnPropertyDescriptor(view, "absent"), undefined);
    delete view.other;
    assert.strictEqual(real.getItem("corvella@out:other"), null);
    assert.strictEqual(typeof view.getItem, "function");
    assert.strictEqual(view.getItem("corvella:account"), "out");
    assert.throws(() => view.getItem(), TypeError);
    assert.throws(() => Object.preventExtensions(view), TypeError);
    assert.strictEqual(real.getItem("mine"), "a");
    assert.deepStrictEqual(win.deleted, ["corvella-reminders:notes"]);

    // The same account again: nothing more is deleted.
    const again = makeWindow(real);
    run(scripts.signedOut, again);
    assert.deepStrictEqual(again.deleted, []);
    assert.deepStrictEqual(again.cachesDeleted, []);
    assert.strictEqual(again.localStorage.getItem("mine"), "out");

    // Back to the first account: its names are found unchanged, and the copies go once more.
    const back = makeWindow(real);
    run(scripts.accountA, back);
    assert.strictEqual(back.localStorage.getItem("mine"), "a");
    assert.deepStrictEqual(back.deleted, ["corvella-reminders:notes"]);
  }

  // Storage that cannot be read: the page runs on.
  {
    const win = makeWindow(null);
    Object.defineProperty(win, "localStorage", { get() { throw new Error("denied"); } });
    run(scripts.accountA, win);
  }
  console.log("ok");
})().catch((e) => { console.log(e.stack); process.exit(1); });
)js";

// Runs each set of checks in a fresh node process. The fixture skips rather than fails where node
// is missing.
class PageScriptsBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = find_node();
    // GTEST_SKIP in SetUp keeps the test body from running, so node_ is set whenever expect_ok
    // dereferences it.
    if (!node_) GTEST_SKIP() << "node is not on the PATH";
  }

  void expect_ok(const nlohmann::json& scripts, std::string_view checks) {
    // The prelude goes first so that the checks can use Storage, entries, makeWindow, run and
    // tick.
    const NodeRun run = run_checks(*node_, scripts, std::string(kPrelude) + std::string(checks));
    EXPECT_EQ(run.status, 0) << run.output;
    // Both the exit code and the final ok are required. A check whose promise never settled would
    // let node exit with 0 without printing ok.
    EXPECT_TRUE(run.output.ends_with("ok\n")) << run.output;
  }

  std::optional<fs::path> node_;
};

TEST_F(PageScriptsBehaviourTest, Handshake) {
  const AppSlug slug = *parse_app_slug("notes");
  // Version 0.3.4 on Linux, direct store, no device capabilities and a signed-in account give the
  // JSON the page must see unchanged.
  const std::string handshake =
      shell_handshake_json({0, 3, 4}, ShellPlatform::kLinux, StoreChannel::kDirect, {},
                           WindowAccount::signed_in("alice_1", slug));
  // The hostile text is valid JSON whose value holds a quote, parentheses and a call, so it stays
  // inert only if the script carries it as a string literal.
  expect_ok({{"handshake", shell_handshake_script(handshake)},
             {"handshakeJson", handshake},
             {"hostileHandshake", shell_handshake_script("{\"a\":\"\\\"));alert(1);//\"}")}},
            kHandshakeChecks);
}

TEST_F(PageScriptsBehaviourTest, Channel) {
  expect_ok({{"channel", bridge_channel_script(ShellPlatform::kLinux)}}, kChannelChecks);
}

TEST_F(PageScriptsBehaviourTest, AccountScript) {
  const AppSlug slug = *parse_app_slug("notes");
  const WindowAccount a = WindowAccount::signed_in("alice_1", slug);
  // The same account's key feeds both the checks and the script, so keyA is derived from what
  // accountA was built with.
  expect_ok({{"keyA", a.storage_key},
             {"accountA", app_account_script(a, slug)},
             {"signedOut", app_account_script(WindowAccount::signed_out(), slug)}},
            kAccountChecks);
}

}  // namespace
}  // namespace corvella::core
