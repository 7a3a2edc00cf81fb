/*
 * Tests grant storage, permission decisions and the launcher's grant commands against a TestApp
 * with its own data folder. Helpers call command bodies directly as a chosen caller, seed the
 * catalogue and bridge sessions, and poison locks by throwing while holding them. A Person stands
 * in for the answerer. decided_at_once checks that a decision callback fires exactly once before
 * the call returns. The tests compare the exact grants.json text after each change and check the
 * failures from poisoned locks and blocked paths. They also check which pages, kinds and callers
 * are denied without asking.
 */
#include "apps/grant_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/grants.h"
#include "base/temp_files.h"
#include "bridge/app_window_session.h"
#include "host/app_host_state.h"
#include "host/state_loading.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

using nlohmann::json;

// Error texts the commands return, compared word for word.
constexpr const char* kLauncherOnly = "only the launcher may do this";
constexpr const char* kRefused = "not a page the launcher opens outside itself";
// A page on the notes app's own origin, with a path and query, for requests that should pass the
// origin check.
constexpr const char* kNotesPage = "https://notes.corvella.page/board?from=shell";

struct Called {
  bool ok = false;
  std::string text;  // the answer's JSON text, or the error text
};

// The caller defaults to the launcher. Called holds the dumped JSON answer on success, or the
// error text on failure.
Called run(fw::App& app, CommandBody body, std::string_view name, const json& args = json::object(),
           const std::string& caller = "_launcher") {
  CommandCall call{app, name, CommandArgs(name, args), caller};
  auto answer = body(call);
  if (!answer) return {false, answer.error()};
  return {true, answer.value().dump()};
}

// Dereferenced unchecked, so only valid slugs may be passed.
core::AppSlug slug_of(std::string_view text) { return *core::parse_app_slug(text); }

void set_catalog(fw::App& app, const std::string& body) {
  core::hold_catalog_body(app_host_state(app).catalog.lock().value().get(), body);
}

// Replaces any session for the slug. The device list is what the app declared, and the decisions
// check it.
void give_session(fw::App& app, const std::string& slug, std::vector<std::string> device) {
  app_host_state(app).sessions.lock().value()->insert_or_assign(
      slug, core::new_bridge_session("corvella.page", "corvella.app", slug_of(slug),
                                     core::ShellPlatform::kLinux, {0, 3, 4}, device));
}

template <class T>
void poison(core::PoisonMutex<T>& mutex) {
  try {
    auto held = mutex.lock();
    throw 1;
  } catch (int) {
  }
  ASSERT_TRUE(mutex.is_poisoned());
}

// Stands in for the person: answers every question with `allow` and keeps the titles asked.
struct Person {
  bool allow = true;
  std::vector<std::string> titles;
  // The question captures this, so the Person must outlive any question still pending.
  PermissionQuestion question() {
    return [this](const core::PermissionPrompt& prompt, QuestionAnswer answered) {
      titles.push_back(prompt.title);
      answered(allow);
    };
  }
};

// The decision of a call whose person answers at once: it must be made before the call returns.
template <class Decide>
bool decided_at_once(Decide decide) {
  // Fails the test if the callback fires twice, or not before decide returns; a missing decision
  // counts as a denial.
  std::optional<bool> decision;
  decide([&decision](bool allowed) {
    EXPECT_FALSE(decision.has_value()) << "decided twice";
    decision = allowed;
  });
  EXPECT_TRUE(decision.has_value()) << "not decided at once";
  return decision.value_or(false);
}

bool app_decision(fw::App& app, const core::AppSlug& slug,
                  const std::optional<std::string>& page_url, std::string_view kind,
                  const PermissionQuestion& ask) {
  return decided_at_once([&](PermissionAnswer decided) {
    decide_app_permission(app, slug, page_url, kind, ask, std::move(decided));
  });
}

bool tool_decision(fw::App& app, const core::AppSlug& slug,
                   const std::optional<std::string>& page_url, std::string_view kind,
                   const PermissionQuestion& ask) {
  return decided_at_once([&](PermissionAnswer decided) {
    decide_tool_permission(app, slug, page_url, kind, ask, std::move(decided));
  });
}

bool asked(fw::App& app, const core::AppSlug& slug, std::string_view kind,
           const PermissionQuestion& ask) {
  return decided_at_once(
      [&](PermissionAnswer decided) { ask_permission(app, slug, kind, ask, std::move(decided)); });
}

bool every_kind(const std::vector<std::string_view>& kinds,
                const std::function<bool(std::string_view kind)>& decide) {
  // allow_every_kind gets a per-kind decider that answers at once with decide's result for that
  // kind.
  return decided_at_once([&](PermissionAnswer done) {
    allow_every_kind(
        kinds,
        [&decide](std::string_view kind, PermissionAnswer decided) { decided(decide(kind)); },
        std::move(done));
  });
}

// A copy of the grant map, taken under the lock.
std::map<GrantKey, GrantState> grant_map(fw::App& app) {
  return app_host_state(app).grants.lock().value().get();
}

// Each store rewrites the whole file, with slugs and capabilities in sorted order.
TEST(GrantStore, RewritesTheWholeFileAndRemoves) {
  testing::TestApp test;
  fw::App& app = test.build();
  auto& state = app_host_state(app);
  ASSERT_TRUE(store_grant(state, "notes", "location", GrantState::kDenied));
  ASSERT_TRUE(store_grant(state, "notes", "camera", GrantState::kGranted));
  ASSERT_TRUE(store_grant(state, "chess", "microphone", GrantState::kGranted));
  EXPECT_EQ(
      test.read_file("grants.json"),
      R"({"chess":{"microphone":"granted"},"notes":{"camera":"granted","location":"denied"}})");
  // What the set-up reads back is what was stored.
  EXPECT_EQ(read_grants_text(test.read_file("grants.json")), grant_map(app));

  // nullopt removes the grant, and the emptied slug leaves the file with it.
  ASSERT_TRUE(store_grant(state, "chess", "microphone", std::nullopt));
  EXPECT_EQ(test.read_file("grants.json"), R"({"notes":{"camera":"granted","location":"denied"}})");
  // Removing a grant that is not there still writes the file.
  std::filesystem::remove(test.data_dir() / "grants.json");
  ASSERT_TRUE(store_grant(state, "chess", "camera", std::nullopt));
  EXPECT_EQ(test.read_file("grants.json"), R"({"notes":{"camera":"granted","location":"denied"}})");
  // No file left in the data folder has a temporary-write name.
  for (const auto& entry : std::filesystem::directory_iterator(test.data_dir()))
    EXPECT_FALSE(core::temp_file_writer(entry.path().filename().string())) << entry.path();
}

TEST(GrantStore, PoisonedLockMissingFolderAndFailedWrite) {
  testing::TestApp test;
  fw::App& app = test.build();
  auto& state = app_host_state(app);

  // A failed write fails the call, and the map keeps the change.
  const auto kept_path = state.grants_path;
  std::filesystem::create_directories(test.data_dir());
  { std::ofstream(test.data_dir() / "blocker") << "a file where a folder is needed"; }
  // A plain file sits where the parent folder should be, so the write cannot create grants.json.
  state.grants_path = test.data_dir() / "blocker" / "grants.json";
  auto failed = store_grant(state, "notes", "camera", GrantState::kGranted);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().text().empty());
  // The change reaches the map even though the file write failed.
  EXPECT_EQ(grant_map(app).at({"notes", "camera"}), GrantState::kGranted);

  // Without a data folder only memory changes.
  state.grants_path.reset();
  ASSERT_TRUE(store_grant(state, "notes", "location", GrantState::kDenied));
  // Two entries: the camera grant kept from the failed write, and this location grant.
  EXPECT_EQ(grant_map(app).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(test.data_dir() / "grants.json"));

  state.grants_path = kept_path;
  // The poisoned lock fails the call with "lock" before memory or disk changes.
  poison(state.grants);
  auto poisoned = store_grant(state, "notes", "microphone", GrantState::kGranted);
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error().text(), "lock");
  EXPECT_FALSE(std::filesystem::exists(test.data_dir() / "grants.json"));
  state.grants.clear_poison();
  EXPECT_EQ(grant_map(app).count({"notes", "microphone"}), 0u);
}

TEST(GrantStore, ConcurrentChangesLeaveTheNewestTextOnDisk) {
  testing::TestApp test;
  fw::App& app = test.build();
  auto& state = app_host_state(app);
  std::vector<std::thread> writers;
  // Eight threads each make 40 changes over three capabilities, removing on every fourth round
  // (round % 4 == 3) and granting on odd rounds otherwise.
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&state, w] {
      const std::string slug = "app-" + std::to_string(w);
      for (int round = 0; round < 40; ++round) {
        const char* capability = round % 3 == 0   ? "camera"
                                 : round % 3 == 1 ? "microphone"
                                                  : "location";
        std::optional<GrantState> grant;
        if (round % 4 != 3) grant = round % 2 ? GrantState::kGranted : GrantState::kDenied;
        (void)store_grant(state, slug, capability, grant);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Whatever order the writers ran in, the file says what the map says.
  auto map = grant_map(app);
  EXPECT_EQ(test.read_file("grants.json"), core::grants_file_text(core::stored_grants(map)));
}

// The first request asks, with a title naming the catalogue entry, and stores the answer. The
// second request is decided by the stored grant, although the person would now refuse.
TEST(GrantPrompts, FirstRequestAsksAndTheAnswerIsKept) {
  const std::string title = "Allow Notes to use your camera?";
  std::string file;
  {
    testing::TestApp test;
    fw::App& app = test.build();
    set_catalog(app, R"({"entries":[{"slug":"notes","name":"Notes","device":["device:camera"]}]})");
    give_session(app, "notes", {"device:camera"});
    Person person;
    EXPECT_TRUE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
    EXPECT_EQ(person.titles, std::vector<std::string>{title});
    file = test.read_file("grants.json");
    EXPECT_EQ(file, R"({"notes":{"camera":"granted"}})");
    person.allow = false;
    EXPECT_TRUE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
    EXPECT_EQ(person.titles.size(), 1u);
  }
  // After a restart the stored answer still decides.
  testing::TestApp restarted;
  // The saved file is written before build, so the new app loads it at start.
  restarted.write_file("grants.json", file);
  fw::App& app = restarted.build();
  give_session(app, "notes", {"device:camera"});
  Person person{.allow = false};
  EXPECT_TRUE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
  EXPECT_TRUE(person.titles.empty());
}

TEST(GrantPrompts, RefusalIsRememberedAndUndeclaredIsNeverAsked) {
  testing::TestApp test;
  fw::App& app = test.build();
  give_session(app, "notes", {"device:camera", "device:microphone"});
  Person person{.allow = false};
  EXPECT_FALSE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
  // Without a catalogue the app is named by its slug.
  EXPECT_EQ(person.titles, std::vector<std::string>{"Allow notes to use your camera?"});
  // The refusal is stored as denied.
  EXPECT_EQ(grant_map(app).at({"notes", "camera"}), GrantState::kDenied);
  person.allow = true;
  // Now the person would allow, but the stored denial still decides, with no new question.
  EXPECT_FALSE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
  EXPECT_EQ(person.titles.size(), 1u);

  // A stored "granted" does not help a capability the app did not declare.
  ASSERT_TRUE(store_grant(app_host_state(app), "notes", "location", GrantState::kGranted));
  // geolocation matches the stored location grant, but the session declared only camera and
  // microphone, so it is denied without asking; notifications likewise.
  EXPECT_FALSE(app_decision(app, slug_of("notes"), kNotesPage, "geolocation", person.question()));
  EXPECT_FALSE(app_decision(app, slug_of("notes"), kNotesPage, "notifications", person.question()));
  EXPECT_EQ(person.titles.size(), 1u);
}

TEST(GrantPrompts, EveryDoubtDeniesWithoutAsking) {
  testing::TestApp test;
  fw::App& app = test.build();
  give_session(app, "notes", {"device:camera"});
  Person person;
  // No page, an empty page, another app's origin, the site, plain http, another port and a
  // look-alike host each deny without asking.
  const std::vector<std::optional<std::string>> pages = {
      std::nullopt,
      "",
      "https://chess.corvella.page/",
      "https://corvella.app/notes",
      "http://notes.corvella.page/",
      "https://notes.corvella.page:8443/",
      "https://notes.corvella.page.evil.example/",
  };
  for (const auto& page : pages)
    EXPECT_FALSE(app_decision(app, slug_of("notes"), page, "camera", person.question()))
        << page.value_or("(none)");
  // No bridge session: the window is not (or no longer) an app window the shell knows.
  EXPECT_FALSE(app_decision(app, slug_of("chess"), "https://chess.corvella.page/", "camera",
                            person.question()));
  auto& state = app_host_state(app);
  // A poisoned sessions or grants lock denies without a question.
  poison(state.sessions);
  EXPECT_FALSE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
  state.sessions.clear_poison();
  poison(state.grants);
  EXPECT_FALSE(app_decision(app, slug_of("notes"), kNotesPage, "camera", person.question()));
  state.grants.clear_poison();
  EXPECT_TRUE(person.titles.empty());
}

// Kinds are decided in order and stop at the first refusal. The stored microphone denial ends the
// run before camera is reached.
TEST(GrantPrompts, BothDevicesNeedBothAndStopAtTheFirstRefusal) {
  testing::TestApp test;
  fw::App& app = test.build();
  give_session(app, "notes", {"device:camera", "device:microphone"});
  ASSERT_TRUE(store_grant(app_host_state(app), "notes", "microphone", GrantState::kDenied));
  Person person;
  std::vector<std::string_view> decided;
  const std::vector<std::string_view> kinds = {"microphone", "camera"};
  auto decide = [&](std::string_view kind) {
    decided.push_back(kind);
    return app_decision(app, slug_of("notes"), kNotesPage, kind, person.question());
  };
  EXPECT_FALSE(every_kind(kinds, decide));
  EXPECT_EQ(decided, std::vector<std::string_view>{"microphone"});
  EXPECT_TRUE(person.titles.empty());

  ASSERT_TRUE(store_grant(app_host_state(app), "notes", "microphone", GrantState::kGranted));
  decided.clear();
  EXPECT_TRUE(every_kind(kinds, decide));
  EXPECT_EQ(decided, kinds);
  EXPECT_EQ(person.titles, std::vector<std::string>{"Allow notes to use your camera?"});
  // An empty kind list is a denial, not an allow.
  EXPECT_FALSE(every_kind({}, decide));
}

// Neither the decision nor the stored grant comes before the person's answer.
TEST(GrantPrompts, TheDecisionWaitsForTheAnswerAndNothingIsKeptBefore) {
  testing::TestApp test;
  fw::App& app = test.build();
  give_session(app, "notes", {"device:camera"});
  std::vector<QuestionAnswer> pending;
  PermissionQuestion later = [&pending](const core::PermissionPrompt&, QuestionAnswer answered) {
    pending.push_back(std::move(answered));
  };
  std::vector<bool> decisions;
  auto keep = [&decisions](bool allowed) { decisions.push_back(allowed); };
  decide_app_permission(app, slug_of("notes"), kNotesPage, "camera", later, keep);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(decisions.empty());
  EXPECT_TRUE(grant_map(app).empty());
  pending[0](true);
  EXPECT_EQ(decisions, std::vector<bool>{true});
  EXPECT_EQ(test.read_file("grants.json"), R"({"notes":{"camera":"granted"}})");

  // A question that goes unanswered (its window went) denies the request and keeps nothing: the
  // next request asks again.
  give_session(app, "chess", {"device:camera"});
  decide_app_permission(app, slug_of("chess"), "https://chess.corvella.page/", "camera", later,
                        keep);
  ASSERT_EQ(pending.size(), 2u);
  // A nullopt answer denies and stores nothing.
  pending[1](std::nullopt);
  EXPECT_EQ(decisions, (std::vector<bool>{true, false}));
  EXPECT_EQ(test.read_file("grants.json"), R"({"notes":{"camera":"granted"}})");
  decide_app_permission(app, slug_of("chess"), "https://chess.corvella.page/", "camera", later,
                        keep);
  // A third pending question shows that chess was asked again.
  EXPECT_EQ(pending.size(), 3u);
}

// Tool decisions need no bridge session. Any https page on the site domain at the default port
// passes, not only the tool's own path, and geolocation is stored as location under the tool's
// slug.
TEST(GrantPrompts, ToolWindowsAskUnderTheToolsSlugOnSitePagesOnly) {
  testing::TestApp test;
  fw::App& app = test.build();
  Person person;
  const auto tool = slug_of("converter");
  EXPECT_TRUE(
      tool_decision(app, tool, "https://corvella.app/converter", "geolocation", person.question()));
  EXPECT_EQ(person.titles, std::vector<std::string>{"Allow converter to use your location?"});
  EXPECT_EQ(test.read_file("grants.json"), R"({"converter":{"location":"granted"}})");
  EXPECT_TRUE(tool_decision(app, tool, "https://corvella.app/other-page", "geolocation",
                            person.question()));
  EXPECT_EQ(person.titles.size(), 1u);

  // Another host, another port, plain http or the apps domain is denied without asking.
  for (const char* page : {"https://evil.example/converter", "https://corvella.app:444/converter",
                           "http://corvella.app/converter", "https://corvella.page/converter"})
    EXPECT_FALSE(tool_decision(app, tool, page, "camera", person.question())) << page;
  EXPECT_FALSE(tool_decision(app, tool, std::nullopt, "camera", person.question()));
  // notifications and clipboard-read are never asked for in a tool window.
  EXPECT_FALSE(tool_decision(app, tool, "https://corvella.app/converter", "notifications",
                             person.question()));
  EXPECT_FALSE(tool_decision(app, tool, "https://corvella.app/converter", "clipboard-read",
                             person.question()));
  EXPECT_EQ(person.titles.size(), 1u);
}

// With the grants path blocked, ask_permission still returns the person's answer. notifications is
// denied without a question, which leaves two titles.
TEST(GrantPrompts, AnAnswerThatCannotBeKeptStillDecides) {
  testing::TestApp test;
  fw::App& app = test.build();
  auto& state = app_host_state(app);
  std::filesystem::create_directories(test.data_dir());
  { std::ofstream(test.data_dir() / "blocker") << "x"; }
  state.grants_path = test.data_dir() / "blocker" / "grants.json";
  Person person;
  EXPECT_TRUE(asked(app, slug_of("converter"), "microphone", person.question()));
  person.allow = false;
  EXPECT_FALSE(asked(app, slug_of("chess"), "camera", person.question()));
  EXPECT_FALSE(asked(app, slug_of("chess"), "notifications", person.question()));
  EXPECT_EQ(person.titles.size(), 2u);
}

TEST(GrantCommands, SetGrantRecordsClearsAndRefuses) {
  testing::TestApp test;
  fw::App& app = test.build();
  auto set = [&](json args, const std::string& caller = "_launcher") {
    return run(app, set_grant, "set_grant", args, caller);
  };
  auto answer = set({{"slug", "notes"}, {"capability", "camera"}, {"state", "granted"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(test.read_file("grants.json"), R"({"notes":{"camera":"granted"}})");

  // Capability and state must be exact lowercase words from the known set, and the slug must be a
  // plain lowercase app slug; a tool label is refused.
  const json refused[] = {
      {{"slug", "notes"}, {"capability", "Camera"}, {"state", "denied"}},
      {{"slug", "notes"}, {"capability", "notification"}, {"state", "denied"}},
      {{"slug", "notes"}, {"capability", "clipboard"}, {"state", "denied"}},
      {{"slug", "notes"}, {"capability", "camera"}, {"state", "prompt"}},
      {{"slug", "notes"}, {"capability", "camera"}, {"state", "Denied"}},
      {{"slug", "Notes"}, {"capability", "camera"}, {"state", "denied"}},
      {{"slug", "_tool-notes"}, {"capability", "camera"}, {"state", "denied"}},
  };
  for (const auto& args : refused) {
    auto result = set(args);
    EXPECT_FALSE(result.ok) << args.dump();
    EXPECT_EQ(result.text, kRefused) << args.dump();
  }
  EXPECT_EQ(test.read_file("grants.json"), R"({"notes":{"camera":"granted"}})");
  // No refused call changed the map or the file.
  EXPECT_EQ(grant_map(app).size(), 1u);

  // Null and absent both remove; removing what is not there still rewrites the file.
  EXPECT_TRUE(set({{"slug", "notes"}, {"capability", "camera"}, {"state", nullptr}}).ok);
  EXPECT_EQ(test.read_file("grants.json"), "{}");
  std::filesystem::remove(test.data_dir() / "grants.json");
  answer = set({{"slug", "chess"}, {"capability", "location"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(test.read_file("grants.json"), "{}");

  // Arguments are read before the caller is checked.
  EXPECT_EQ(set({{"capability", "camera"}}, "notes").text,
            "invalid args `slug` for command `set_grant`: missing required key slug");
  EXPECT_EQ(set({{"slug", "notes"}, {"capability", 3}})
                .text.rfind("invalid args `capability` for command `set_grant`: ", 0),
            0u);
  // From any caller but the launcher, well-formed arguments still end in kLauncherOnly.
  EXPECT_EQ(set({{"slug", "notes"}, {"capability", "camera"}, {"state", "granted"}}, "notes").text,
            kLauncherOnly);
  // The earlier removal emptied the map, and none of these refused calls added to it.
  EXPECT_TRUE(grant_map(app).empty());

  poison(app_host_state(app).grants);
  EXPECT_EQ(set({{"slug", "notes"}, {"capability", "camera"}, {"state", "granted"}}).text, "lock");
  app_host_state(app).grants.clear_poison();
}

TEST(GrantCommands, ListGrantsNamesAndSorts) {
  testing::TestApp test;
  fw::App& app = test.build();
  // With no grants the list is empty rather than missing.
  EXPECT_EQ(run(app, list_grants, "list_grants").text, R"({"grants":[]})");
  set_catalog(app, R"({"entries":[{"slug":"zebra","name":"Zebra"},{"slug":"alpha","name":"Alpha"},)"
                   R"({"slug":"small","name":"aardvark"}]})");
  auto& state = app_host_state(app);
  ASSERT_TRUE(store_grant(state, "zebra", "camera", GrantState::kGranted));
  ASSERT_TRUE(store_grant(state, "alpha", "microphone", GrantState::kDenied));
  ASSERT_TRUE(store_grant(state, "alpha", "camera", GrantState::kGranted));
  ASSERT_TRUE(store_grant(state, "small", "location", GrantState::kGranted));
  ASSERT_TRUE(store_grant(state, "gone", "camera", GrantState::kDenied));
  // Another capability, as a file may hold: kept, but not a grant the launcher shows.
  ASSERT_TRUE(store_grant(state, "alpha", "clipboard", GrantState::kGranted));
  auto answer = run(app, list_grants, "list_grants");
  ASSERT_TRUE(answer.ok);
  // Sorted by display name in byte order, so capitals come first and "aardvark" follows "Zebra";
  // within an app, by capability. A slug missing from the catalogue is named by its slug, and
  // clipboard is left out.
  EXPECT_EQ(
      answer.text,
      R"({"grants":[)"
      R"({"slug":"alpha","name":"Alpha","capability":"camera","label":"Camera","state":"granted"},)"
      R"({"slug":"alpha","name":"Alpha","capability":"microphone","label":"Microphone","state":"denied"},)"
      R"({"slug":"zebra","name":"Zebra","capability":"camera","label":"Camera","state":"granted"},)"
      R"({"slug":"small","name":"aardvark","capability":"location","label":"Location","state":"granted"},)"
      R"({"slug":"gone","name":"gone","capability":"camera","label":"Camera","state":"denied"}]})");

  EXPECT_EQ(run(app, list_grants, "list_grants", json::object(), "zebra").text, kLauncherOnly);
  // A poisoned lock is a failure, not an empty list: the launcher clears the listed grants when
  // an account is deleted, and must not take "none" for an answer.
  poison(state.grants);
  auto poisoned = run(app, list_grants, "list_grants");
  EXPECT_FALSE(poisoned.ok);
  EXPECT_EQ(poisoned.text, "lock");
  state.grants.clear_poison();
}

TEST(GrantCommands, SystemAccessAnswers) {
  testing::TestApp test;
  fw::App& app = test.build();
  // The singular "notification" is what request_access and system_access use. The plural,
  // capitalised or empty forms are refused.
  for (const char* capability : {"camera", "microphone", "location", "notification"}) {
    auto answer = run(app, request_access, "request_access", {{"capability", capability}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text,
              std::string(R"({"capability":")") + capability + R"(","state":"granted"})");
  }
  for (const char* capability : {"notifications", "Camera", "clipboard", ""}) {
    auto answer = run(app, request_access, "request_access", {{"capability", capability}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, kRefused) << capability;
  }
  // The missing argument is reported before the caller check, so "notes" sees the argument error,
  // not kLauncherOnly.
  EXPECT_EQ(
      run(app, request_access, "request_access", json::object(), "notes").text,
      "invalid args `capability` for command `request_access`: missing required key capability");
  EXPECT_EQ(run(app, system_access, "system_access").text,
            R"({"access":[{"capability":"notification","state":"granted"}]})");
  EXPECT_EQ(run(app, open_permission_settings, "open_permission_settings").text, "null");
  // None of these system-access commands writes a grants file.
  EXPECT_FALSE(std::filesystem::exists(test.data_dir() / "grants.json"));
}

TEST(GrantCommands, OnlyTheLauncherMayCallAnyOfThem) {
  testing::TestApp test;
  fw::App& app = test.build();
  struct Case {
    CommandBody body;
    const char* name;
    json args;
  };
  const Case cases[] = {
      {set_grant, "set_grant", {{"slug", "notes"}, {"capability", "camera"}, {"state", nullptr}}},
      {list_grants, "list_grants", json::object()},
      {request_access, "request_access", {{"capability", "camera"}}},
      {system_access, "system_access", json::object()},
      {open_permission_settings, "open_permission_settings", json::object()},
  };
  for (const auto& c : cases) {
    // The caller must be exactly "_launcher": a tool, an empty caller and the launcher label with
    // a trailing space are all refused.
    for (const char* caller : {"notes", "_tool-converter", "", "_launcher "}) {
      auto answer = run(app, c.body, c.name, c.args, caller);
      EXPECT_FALSE(answer.ok) << c.name << " from " << caller;
      EXPECT_EQ(answer.text, kLauncherOnly) << c.name << " from " << caller;
    }
  }
  // No refused call wrote the grants file.
  EXPECT_FALSE(std::filesystem::exists(test.data_dir() / "grants.json"));
}

}  // namespace
}  // namespace corvella::apphost
