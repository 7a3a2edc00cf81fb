/*
 * Tests for the crash log and the usage records, covering four areas. The crash commands read,
 * clean, rewrite and forget records in the data folder's log. Crash capture writes a line when a
 * fatal signal, a panic or an uncaught exception ends the process. The usage clock turns window
 * focus into timed stretches. The usage commands fold those stretches, hand them out and drop them
 * once confirmed. Command bodies are called directly through run, which builds a CommandCall from
 * arguments and a calling window, "_launcher" by default. Fixtures load a catalogue with one
 * ordinary app and one secure app. Death tests run each case in a child process that shares a
 * temporary folder through an environment variable.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.h"
#include "base/temp_files.h"
#include "base/unix_time.h"
#include "file_size_limit.h"
#include "host/app_host_state.h"
#include "records/crash_capture.h"
#include "records/crash_commands.h"
#include "records/crash_log.h"
#include "records/usage_clock.h"
#include "records/usage_commands.h"
#include "records/usage_records.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {
namespace fs = std::filesystem;

using Body = std::function<CommandAnswer(CommandCall&)>;

// Runs a command body as the dispatcher would, with the arguments and the calling window.
CommandAnswer run(fw::App& app, const Body& body, const nlohmann::json& args = {},
                  const std::string& caller = "_launcher") {
  // The default argument is a null JSON value, so it becomes an empty object. A command that needs
  // "ids" then reports the key as missing instead of meeting a null document.
  const nlohmann::json object = args.is_null() ? nlohmann::json::object() : args;
  // The dispatcher name "command" is what the argument errors quote, as in "invalid args `ids` for
  // command `command`".
  CommandCall call{app, "command", CommandArgs("command", object), caller};
  return body(call);
}

std::string text_of(const CommandAnswer& answer) {
  // Flattens either outcome into one comparable string. A success dumps its JSON, so commands with
  // nothing to return give "null" and an empty record list gives "[]". A failure gets the "error:
  // " prefix.
  return answer ? answer.value().dump() : "error: " + answer.error();
}

std::string slurp(const fs::path& path) {
  // Binary mode keeps the bytes exactly, so a file can be compared with the canonical text byte
  // for byte.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One known app, one known app whose windows are secure.
void hold_catalogue(fw::App& app) {
  // Locks the app's catalogue and holds this body in it. "tiles" is an ordinary known app and
  // "vault" is marked secure.
  core::hold_catalog_body(app_host_state(app).catalog.lock().value().get(),
                          R"({"entries":[{"slug":"tiles","name":"Tiles"},)"
                          R"({"slug":"vault","name":"Vault","presentation":{"secure":true}}]})");
}

TEST(ReportedApps, OnlyKnownAppsThatAreNotSecure) {
  testing::TestApp test;
  hold_catalogue(test.build());
  auto& state = app_host_state(test.app());
  // "built" and "launcher" count as reported next to the catalogue app "tiles".
  for (const char* app : {"built", "launcher", "tiles"}) EXPECT_TRUE(is_reported_app(state, app));
  // The match is exact and by app name. A secure app, an unknown one, a different case, the empty
  // name and a window label like "_launcher" are all refused.
  for (const char* app : {"vault", "ghost", "Tiles", "", "_launcher"})
    EXPECT_FALSE(is_reported_app(state, app)) << app;
}

// Each case gets a built app with the catalogue, and settings that put the crash log in the data
// folder with version "0.3.4". now_ is taken once, so every record time is an offset before it.
class CrashCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hold_catalogue(test_.build());
    settings_ = {test_.data_dir() / core::kCrashLogFile, "0.3.4", "12"};
    now_ = core::unix_time_ms();
  }
  Body with_settings(CommandAnswer (*body)(CommandCall&, const core::CrashLogSettings*)) {
    // The lambda captures this, so it must not outlive the fixture whose settings_ it hands to the
    // body.
    return [this, body](CommandCall& call) { return body(call, &settings_); };
  }
  void write_log(const std::vector<nlohmann::json>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.dump() + "\n";
    // Every log also carries a line that is not JSON. Reading drops it, as the record counts and
    // the canonical rewrite below show.
    text += "not a record\n";
    test_.write_file(core::kCrashLogFile, text);
  }
  nlohmann::json web_crash(std::uint64_t before, const char* app) {
    // A web-process record for the given app, dated before ms earlier than now_.
    return {{"kind", "web_process"}, {"at", now_ - before}, {"process", "web"}, {"app", app}};
  }

  testing::TestApp test_;
  core::CrashLogSettings settings_;
  std::uint64_t now_ = 0;
};

TEST_F(CrashCommandsTest, RecordsAreCleanedWrittenBackAndNameOnlyReportedApps) {
  write_log({
      {{"kind", "panic"},
       {"at", now_ - 60000},
       {"process", "main"},
       {"what", "Panic"},
       {"os", "11"},
       {"app", "tiles"},
       {"frames", {{{"function", "a.cpp:1"}, {"module", "src/a.cpp"}}}}},
      {{"kind", "native_crash"}, {"at", now_ - 59000}, {"what", "SIGABRT"}},
      web_crash(50000, "u-mine"),
      web_crash(40000, "ghost"),
      web_crash(30000, "vault"),
      web_crash(20000, "tiles"),
  });
  // Six records and the junk line go in, and five records come out. The native SIGABRT one second
  // after the panic is dropped as its abort echo. The "u-mine" crash is named "built".
  auto answer = run(test_.app(), with_settings(crash_records_with));
  ASSERT_TRUE(answer) << answer.error();
  const auto& items = answer.value();
  ASSERT_EQ(items.size(), 5u);

  // Only the panic carries its own "os" ("11"). The others get the running system's version in the
  // answer, and have no "os" when read_os_version gives none.
  const auto os = core::read_os_version();
  const std::vector<std::optional<std::string>> apps = {"tiles", "built", std::nullopt,
                                                        std::nullopt, "tiles"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    // Each record gets a 16-character id. The rewrite stores it, which the check against kept
    // further down confirms.
    EXPECT_EQ(item["id"].get<std::string>().size(), 16u);
    // "ghost" is unknown and "vault" is secure, so their answer items carry no "app" at all.
    EXPECT_EQ(item.contains("app") ? std::optional<std::string>(item["app"]) : std::nullopt,
              apps[i])
        << item.dump();
    if (i > 0) {
      EXPECT_EQ(item.contains("os") ? std::optional<std::string>(item["os"]) : std::nullopt, os);
    }
  }
  EXPECT_EQ(items[0]["os"], "11");
  // Fingerprint fields are joined by "|". Comparing items[2] and items[4] shows that an unreported
  // app leaves its field empty.
  EXPECT_EQ(items[0]["fingerprint"], "panic|main|Panic||a.cpp:1");
  EXPECT_EQ(items[2]["fingerprint"], "web_process|web|||");
  EXPECT_EQ(items[4]["fingerprint"], "web_process|web||tiles|");

  // The file holds the cleaned records with their own apps, and no answer-only additions.
  const auto kept = core::read_crash_log(slurp(settings_.path), now_);
  ASSERT_EQ(kept.size(), 5u);
  std::string canonical;
  for (const auto& record : kept) canonical += core::write_crash_line(record);
  EXPECT_EQ(slurp(settings_.path), canonical);
  // The file keeps "ghost" and no added "os"; both omissions from the answer, and the os filling,
  // exist only in the answer.
  EXPECT_EQ(kept[2].app, "ghost");
  EXPECT_EQ(kept[2].os, std::nullopt);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].id, items[i]["id"]);
  // temp_file_writer recognises a temp file by its name, and the rewrite must leave no such file
  // in the data folder.
  for (const auto& entry : fs::directory_iterator(test_.data_dir()))
    EXPECT_FALSE(core::temp_file_writer(entry.path().filename().string())) << entry.path();
}

TEST_F(CrashCommandsTest, DoneForgetsRecordsAndClearRemovesTheLog) {
  write_log({web_crash(3000, "tiles"), web_crash(2000, "notes")});
  auto records = run(test_.app(), with_settings(crash_records_with));
  ASSERT_TRUE(records);
  const std::string first = records.value()[0]["id"];
  const std::string second = records.value()[1]["id"];

  // Confirming an id removes only that record and answers null.
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_done_with), {{"ids", {first}}})), "null");
  auto left = core::read_crash_log(slurp(settings_.path), now_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, second);

  // An unknown id is not an error and leaves the log unchanged.
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_done_with), {{"ids", {"nope"}}})), "null");
  EXPECT_EQ(core::read_crash_log(slurp(settings_.path), now_).size(), 1u);

  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_done_with), {{"ids", {second}}})), "null");
  // Removing the last record deletes the file rather than leaving it empty.
  EXPECT_FALSE(fs::exists(settings_.path));
  // Clearing when there is no log still succeeds.
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_clear_with))), "null");

  write_log({web_crash(1000, "tiles")});
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_clear_with))), "null");
  EXPECT_FALSE(fs::exists(settings_.path));
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_records_with))), "[]");
}

TEST_F(CrashCommandsTest, CallersArgumentsAndAMissingDataFolder) {
  const std::string launcher_only = "error: only the launcher may do this";
  // Only the "_launcher" window may call these. An app label and a tool window such as
  // "_tool-notes" are both refused.
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_records_with), {}, "tiles")),
            launcher_only);
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_clear_with), {}, "_tool-notes")),
            launcher_only);
  EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_done_with),
                        {{"ids", nlohmann::json::array()}}, "tiles")),
            launcher_only);
  // The arguments are read before the caller is looked at.
  auto missing = text_of(run(test_.app(), with_settings(crash_done_with), {}, "tiles"));
  // rfind with position 0 is a prefix check, so the error text may go on after the quoted part.
  EXPECT_EQ(missing.rfind("error: invalid args `ids` for command `command`", 0), 0u) << missing;
  auto wrong = text_of(run(test_.app(), with_settings(crash_done_with), {{"ids", {1}}}));
  // "ids" must hold strings; a number is rejected.
  EXPECT_EQ(wrong.rfind("error: invalid args `ids`", 0), 0u) << wrong;

  auto unset = [](CommandAnswer (*body)(CommandCall&, const core::CrashLogSettings*)) {
    // Null settings stand for no data folder. The commands then answer as if the log were empty
    // and succeed.
    return Body([body](CommandCall& call) { return body(call, nullptr); });
  };
  EXPECT_EQ(text_of(run(test_.app(), unset(crash_records_with))), "[]");
  EXPECT_EQ(text_of(run(test_.app(), unset(crash_done_with), {{"ids", {"x"}}})), "null");
  EXPECT_EQ(text_of(run(test_.app(), unset(crash_clear_with))), "null");
}

TEST_F(CrashCommandsTest, ARewriteThatFailsNamesTheErrorAndKeepsTheLog) {
  write_log({web_crash(1000, "tiles")});
  const std::string before = slurp(settings_.path);
  {
    // Inside this scope a write past 8 bytes fails with EFBIG, whose system message is "File too
    // large".
    corvella::testing::FileSizeLimit full_disk(8);
    EXPECT_EQ(text_of(run(test_.app(), with_settings(crash_records_with))),
              "error: File too large");
  }
  // The failed rewrite leaves the log byte for byte as it was, so the log is never rewritten in
  // place.
  EXPECT_EQ(slurp(settings_.path), before);
}

// Appends racing with the commands' rewrites: every record must survive. Each record has a time
// of its own, so the reader folds them into one record whose count is the number appended.
TEST_F(CrashCommandsTest, RecordsAppendedDuringRewritesAreNeverLost) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 125;  // all of them stay below the log's cap even without a rewrite
  std::atomic<bool> appending{true};
  // Confirming an id that never matches still rewrites the log, so this thread keeps rewriting
  // while the appenders write.
  std::thread rewriter([&] {
    while (appending.load())
      (void)run(test_.app(), with_settings(crash_done_with), {{"ids", {"x"}}});
  });
  std::vector<std::thread> appenders;
  for (int t = 0; t < kThreads; ++t) {
    appenders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Times run from an hour ago plus 0 to 499 ms. For example, t = 2 and i = 3 gives an
        // offset of 2 * 125 + 3 = 253 ms, so no two records share a time.
        auto record = core::new_crash_record("panic", now_ - 3600000 + t * kPerThread + i);
        core::append_crash_record_to(settings_, std::move(record));
      }
    });
  }
  for (auto& appender : appenders) appender.join();
  appending.store(false);
  rewriter.join();
  const auto records = core::read_crash_log(slurp(settings_.path), core::unix_time_ms());
  ASSERT_EQ(records.size(), 1u);
  // 4 threads times 125 records gives a count of 500. A record lost to a rewrite would lower it.
  EXPECT_EQ(records[0].count, static_cast<std::uint32_t>(kThreads * kPerThread));
}

TEST_F(CrashCommandsTest, AnAppendAfterATornLineStartsOnALineOfItsOwn) {
  // A torn line: no closing brace and no newline.
  test_.write_file(core::kCrashLogFile, R"({"id":"","at":)" + std::to_string(now_ - 2000));
  core::append_crash_record_to(settings_, core::new_crash_record("panic", now_ - 1000));
  const std::string text = slurp(settings_.path);
  // The appended record must begin after a newline of its own instead of extending the torn text.
  EXPECT_NE(text.find("\n{\"id\":\"\",\"at\":" + std::to_string(now_ - 1000)), std::string::npos)
      << text;
  const auto records = core::read_crash_log(text, now_);
  // Only the appended record reads back; the torn line is dropped.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at, now_ - 1000);
}

TEST(WebProcessRecord, OnlyAnEndingThatWasNotAskedFor) {
  // Ending the web process through the API is asked for, so it yields no record.
  EXPECT_EQ(web_process_crash_record(WEBKIT_WEB_PROCESS_TERMINATED_BY_API, "tiles", true, 5),
            std::nullopt);
  const std::pair<std::string, std::string> labels[] = {
      {"_launcher", "launcher"}, {"_tool-notes", "notes"}, {"tiles", "tiles"}};
  for (auto reason : {WEBKIT_WEB_PROCESS_CRASHED, WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT}) {
    for (const auto& [label, app] : labels) {
      auto record = web_process_crash_record(reason, label, std::nullopt, 5);
      ASSERT_TRUE(record);
      // Window labels become app names: "_launcher" becomes "launcher" and "_tool-notes" becomes
      // "notes". An unknown foreground leaves the key out of the line, and the id is written
      // empty.
      EXPECT_EQ(core::write_crash_line(*record),
                R"({"id":"","at":5,"kind":"web_process","process":"web","app":")" + app + "\"}\n");
    }
  }
  // A known foreground of false is kept.
  EXPECT_EQ(web_process_crash_record(WEBKIT_WEB_PROCESS_CRASHED, "tiles", false, 5)->foreground,
            false);
}

// The fatal-signal handler and the panic hook are process-wide and set once, so each case runs
// in a fresh child process that installs them; the parent reads the log the child left.
class CrashCaptureDeathTest : public ::testing::Test {
 protected:
  static constexpr const char* kDirVariable = "CORVELLA_CRASH_CAPTURE_TEST_DIR";

  void SetUp() override {
    // The threadsafe style starts the test binary again in the child and runs this SetUp from the
    // beginning.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start; it finds the parent's folder here.
    if (const char* dir = std::getenv(kDirVariable)) {
      dir_ = dir;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "crash-capture-test.XXXXXX").string();
    // mkdtemp replaces the Xs in place. The "data" folder below it is not created here.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = fs::path(pattern) / "data";
    ::setenv(kDirVariable, dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kDirVariable);
    std::error_code ignored;
    // The whole temporary parent is removed, and an error is ignored so teardown never fails the
    // test.
    fs::remove_all(dir_.parent_path(), ignored);
  }
  std::string log() const { return slurp(dir_ / core::kCrashLogFile); }
  void expect_native_line(const std::string& line, const char* signal_name, std::uint64_t from,
                          std::uint64_t to) const {
    // The native line has a fixed key order and no id.
    const std::string prefix = std::string(R"({"kind":"native_crash","process":"main","what":")") +
                               signal_name + R"(","version":"0.3.4","at":)";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The time always ends in "000", so it is in whole seconds.
    ASSERT_EQ(line.substr(line.size() - 5), "000}\n") << line;
    const std::uint64_t at = std::stoull(line.substr(prefix.size()));
    // The written time is rounded down to the second, so the lower bound is too. For example, a
    // before of 1234567 gives 1234000.
    EXPECT_GE(at, from / 1000 * 1000);
    EXPECT_LE(at, to);
  }

  fs::path dir_;
};

TEST_F(CrashCaptureDeathTest, ARaisedSignalWritesOneLineAndStillEndsTheProcess) {
  const std::uint64_t before = core::unix_time_ms();
  EXPECT_EXIT(
      {
        install_crash_capture(dir_, {0, 3, 4});
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = log();
  // Exactly one newline means exactly one line was written.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  expect_native_line(text, "SIGSEGV", before, core::unix_time_ms());
  auto records = core::read_crash_log(text, core::unix_time_ms());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].what, "SIGSEGV");
}

// A real invalid write, not a raised signal, must also leave one line and still end the process
// with SIGSEGV.
TEST_F(CrashCaptureDeathTest, AFaultWritesOneLineAndEndsUnderThePreviousAction) {
  const std::uint64_t before = core::unix_time_ms();
  EXPECT_EXIT(
      {
        install_crash_capture(dir_, {0, 3, 4});
        int* volatile nowhere = nullptr;
        *nowhere = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = log();
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  expect_native_line(text, "SIGSEGV", before, core::unix_time_ms());
}

TEST_F(CrashCaptureDeathTest, APanicIsRecordedAndItsAbortEchoIsDroppedOnReading) {
  // The compiler names the line where the macro that holds the panic begins.
  const int panic_line_no = __LINE__ + 1;
  EXPECT_EXIT(
      {
        install_crash_capture(dir_, {0, 3, 4});
        core::panic("boom");
      },
      ::testing::KilledBySignal(SIGABRT), "panicked: boom");
  const std::string text = log();
  const auto split = text.find('\n');
  ASSERT_NE(split, std::string::npos) << text;
  const std::string panic_line = text.substr(0, split + 1);
  EXPECT_EQ(panic_line.rfind(R"({"id":"","at":)", 0), 0u) << panic_line;
  EXPECT_NE(panic_line.find(R"("kind":"panic","what":"Panic","version":"0.3.4")"),
            std::string::npos)
      << panic_line;
  // The abort after the panic leaves a native SIGABRT line second. A lower bound of 0 skips the
  // time check on that line.
  expect_native_line(text.substr(split + 1), "SIGABRT", 0, core::unix_time_ms());

  auto records = core::read_crash_log(text, core::unix_time_ms());
  // Reading drops that SIGABRT echo, so only the panic remains.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "panic");
  // The frame names where the panic was raised, so different panics stay different records.
  ASSERT_EQ(records[0].frames.size(), 1u);
  // The frame is named file:line, so panics raised at different lines get different fingerprints.
  EXPECT_EQ(records[0].frames[0].function, "crash_usage_test.cpp:" + std::to_string(panic_line_no));
  EXPECT_EQ(records[0].frames[0].module, "crash_usage_test.cpp");
}

// Kept out of line so the throw site stays a frame of its own.
[[gnu::noinline]] void throw_nobody_catches() { throw std::runtime_error("nobody catches me"); }

TEST_F(CrashCaptureDeathTest, AnUncaughtExceptionIsAPanicWithItsThrowSite) {
  EXPECT_EXIT(
      {
        install_crash_capture(dir_, {0, 3, 4});
        std::thread(throw_nobody_catches).join();
      },
      ::testing::KilledBySignal(SIGABRT), "panicked: uncaught exception: nobody catches me");
  auto records = core::read_crash_log(log(), core::unix_time_ms());
  ASSERT_EQ(records.size(), 1u) << log();
  EXPECT_EQ(records[0].kind, "panic");
  ASSERT_FALSE(records[0].frames.empty()) << log();
  // The innermost frame lies in this program, not in the C++ run time's terminate machinery.
  EXPECT_EQ(records[0].frames[0].module, "app_host_tests") << log();
  // The frame also carries an offset within the module.
  EXPECT_TRUE(records[0].frames[0].offset) << log();
}

// Never set true, but being volatile it keeps the recursion from being proven endless.
volatile bool stop_recursion = false;

[[gnu::noinline]] int recurse_without_end(int depth) {
  // Each frame keeps 512 volatile bytes. The addition after the call keeps it from being a tail
  // call, so the stack grows until it overflows.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (stop_recursion) return frame[0];
  return recurse_without_end(depth + 1) + frame[0];
}

TEST_F(CrashCaptureDeathTest, AStackOverflowIsRecorded) {
  const std::uint64_t before = core::unix_time_ms();
  EXPECT_EXIT(
      {
        install_crash_capture(dir_, {0, 3, 4});
        std::printf("%d\n", recurse_without_end(0));
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = log();
  // The overflow is still recorded as a single native SIGSEGV line.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  expect_native_line(text, "SIGSEGV", before, core::unix_time_ms());
}

TEST_F(CrashCaptureDeathTest, ANativeLineAfterATornLineStartsOnALineOfItsOwn) {
  // The parent prepares a torn line, with no newline, that the child will find.
  fs::create_directories(dir_);
  std::ofstream(dir_ / core::kCrashLogFile, std::ios::binary) << R"({"id":"","at":12)";
  const std::uint64_t before = core::unix_time_ms();
  EXPECT_EXIT(
      {
        install_crash_capture(dir_, {0, 3, 4});
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = log();
  const auto split = text.find('\n');
  // The torn line is left as it was, and the native line follows on a line of its own.
  ASSERT_EQ(text.substr(0, split), R"({"id":"","at":12)");
  expect_native_line(text.substr(split + 1), "SIGSEGV", before, core::unix_time_ms());
}

class UsageClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "usage-clock-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // An hour of clock time lets the test move the stretch back without waiting.
    clock_.started = std::chrono::steady_clock::now() - std::chrono::hours(1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void move_back(std::uint64_t ms) {
    // Moving both ends of the open stretch earlier makes that much time appear to have passed.
    auto held = clock_.stretch.lock();
    held.value()->start -= ms;
    held.value()->last -= ms;
  }
  std::vector<nlohmann::json> lines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / core::kUsageLogFile);
    // Each usage line is one JSON object.
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  fs::path dir_;
  UsageClock clock_;
};

TEST_F(UsageClockTest, FocusChangesAndFlushesWriteTheCountedWindowsTime) {
  // Trace: focusing the launcher closes the notes stretch of at least 30 s as a visit. The flush
  // writes the launcher's 20 s, also as a visit. Unfocusing "tiles" is ignored, but unfocusing the
  // launcher writes the 20 s after the flush with v 0, since that is no new visit. The last flush
  // finds nothing focused.
  note_usage_focus(clock_, "_tool-notes", true, dir_);
  move_back(30000);
  note_usage_focus(clock_, "_launcher", true, dir_);
  move_back(20000);
  flush_usage(clock_, dir_);
  move_back(20000);
  note_usage_focus(clock_, "tiles", false, dir_);  // not the counted window
  note_usage_focus(clock_, "_launcher", false, dir_);
  move_back(20000);
  flush_usage(clock_, dir_);  // nothing is counted now

  auto written = lines();
  ASSERT_EQ(written.size(), 3u);
  const std::pair<std::string, int> expected[] = {{"notes", 1}, {"launcher", 1}, {"launcher", 0}};
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i]["app"], expected[i].first);
    EXPECT_EQ(written[i]["v"], expected[i].second);
    EXPECT_GE(written[i]["ms"].get<std::uint64_t>(), 20000u);
    // 120000 ms bounds any one line well above the 30 s it was moved back.
    EXPECT_LE(written[i]["ms"].get<std::uint64_t>(), 120000u);
  }
  EXPECT_GE(written[0]["ms"].get<std::uint64_t>(), 30000u);
}

TEST_F(UsageClockTest, AGapLongerThanTwoMinutesAPoisonedLockOrNoFolderWriteNothing) {
  note_usage_focus(clock_, "tiles", true, dir_);
  // 600000 ms is ten minutes, past the two-minute gap, so this flush writes nothing.
  move_back(600000);
  flush_usage(clock_, dir_);
  move_back(5000);
  // Without a folder a flush writes nothing.
  flush_usage(clock_, std::nullopt);
  try {
    // A holder that fails while holding the lock poisons it.
    auto held = clock_.stretch.lock();
    if (held) throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // Once the lock is poisoned, neither unfocus nor flush writes anything, so the file stays empty.
  note_usage_focus(clock_, "tiles", false, dir_);
  flush_usage(clock_, dir_);
  EXPECT_TRUE(lines().empty());
}

TEST(UsageRunEvents, TheComponentCountsFocusAndFlushesAtExit) {
  testing::TestApp test;
  fw::App& app = test.build();
  // The component keeps its clock in the app's state.
  auto clock = app.state<UsageClock>();
  ASSERT_TRUE(clock);
  // Focusing "u-mine" is counted under the name "built".
  on_usage_event(app, fw::RunEvent(fw::RunEvent::Kind::WindowFocused, "u-mine"));
  {
    // The stretch is opened at clock time 0 so that the exit flush has time to count.
    auto held = clock->stretch.lock();
    held.value()->start = held.value()->last = 0;
  }
  // Waiting 2 ms guarantees the exit flush counts at least 2 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  on_usage_event(app, fw::RunEvent(fw::RunEvent::Kind::Exit));
  const std::string text = test.read_file(core::kUsageLogFile);
  auto line = nlohmann::json::parse(text);
  EXPECT_EQ(line["app"], "built");
  EXPECT_EQ(line["v"], 1);
  EXPECT_GE(line["ms"].get<std::uint64_t>(), 2u);
}

class UsageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hold_catalogue(test_.build());
    now_ = core::unix_time_ms();
  }
  std::string line(const std::string& app, std::uint64_t before, std::uint64_t ms, bool v) {
    // One stretch line dated before ms earlier than now_, lasting ms, with v marking a new visit.
    return core::write_stretch_line(app, now_ - before, ms, v);
  }
  CommandAnswer call(const Body& body, const nlohmann::json& args = {},
                     const std::string& caller = "_launcher") {
    return run(test_.app(), body, args, caller);
  }
  bool exists(const char* name) const { return fs::exists(test_.data_dir() / name); }

  testing::TestApp test_;
  std::uint64_t now_ = 0;
};

TEST_F(UsageCommandsTest, RecordsAreFoldedHandedOutUntilDoneAndNameOnlyReportedApps) {
  // A part file left by an interrupted call is folded too.
  test_.write_file(core::kUsagePartFile, line("ghost", 9000, 60000, true));
  test_.write_file(core::kUsageLogFile,
                   line("tiles", 8000, 60000, true) + line("tiles", 7000, 60000, false) +
                       line("vault", 6000, 5000, true) + line("u-mine", 5000, 2000, true));
  auto answer = call(usage_records);
  ASSERT_TRUE(answer) << answer.error();
  const auto& items = answer.value();
  ASSERT_EQ(items.size(), 4u) << items.dump();
  // An unknown app leaves the item with exactly id, at, seconds and visits, in that order.
  EXPECT_EQ(items[0].dump(),
            nlohmann::ordered_json(
                {{"id", items[0]["id"]}, {"at", now_ - 9000}, {"seconds", 60}, {"visits", 1}})
                .dump());
  EXPECT_EQ(items[1]["app"], "tiles");
  // The two "tiles" lines fold into one item: 60000 + 60000 ms is 120 s.
  EXPECT_EQ(items[1]["seconds"], 120);
  // The folded item takes the later line's time.
  EXPECT_EQ(items[1]["at"], now_ - 7000);
  EXPECT_FALSE(items[2].contains("app"));
  EXPECT_EQ(items[3]["app"], "built");
  // Taking the records moves them into the taken file, so the log and the part file are gone.
  EXPECT_FALSE(exists(core::kUsageLogFile));
  EXPECT_FALSE(exists(core::kUsagePartFile));
  // The file keeps every app; only the answer leaves some out.
  auto taken = core::read_usage_records(test_.read_file(core::kUsageTakenFile), now_);
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].app, "ghost");
  EXPECT_EQ(taken[2].app, "vault");

  // Handed out again until confirmed.
  EXPECT_EQ(text_of(call(usage_records)), items.dump());
  // One real id and one unknown id: only the real one is removed, and no error is given.
  EXPECT_EQ(text_of(call(usage_done, {{"ids", {items[1]["id"], "unknown"}}})), "null");
  taken = core::read_usage_records(test_.read_file(core::kUsageTakenFile), now_);
  ASSERT_EQ(taken.size(), 3u);
  // With "tiles" gone, "vault" moves up to the second place.
  EXPECT_EQ(taken[1].app, "vault");

  nlohmann::json all = nlohmann::json::array();
  for (const auto& record : taken) all.push_back(record.id);
  EXPECT_EQ(text_of(call(usage_done, {{"ids", all}})), "null");
  // Confirming every remaining id deletes the taken file, and records then answers an empty list.
  EXPECT_FALSE(exists(core::kUsageTakenFile));
  EXPECT_EQ(text_of(call(usage_records)), "[]");
}

TEST_F(UsageCommandsTest, ClearRemovesEveryUsageFile) {
  for (const char* name : {core::kUsageLogFile, core::kUsagePartFile, core::kUsageTakenFile})
    test_.write_file(name, line("tiles", 1000, 60000, true));
  // A file outside the three usage files must survive the clear.
  test_.write_file("usage.known", "");
  EXPECT_EQ(text_of(call(usage_clear)), "null");
  for (const char* name : {core::kUsageLogFile, core::kUsagePartFile, core::kUsageTakenFile})
    EXPECT_FALSE(exists(name)) << name;
  EXPECT_TRUE(exists("usage.known"));
  // Clearing again with nothing left still succeeds.
  EXPECT_EQ(text_of(call(usage_clear)), "null");
}

TEST_F(UsageCommandsTest, CallersArgumentsAndAFailedWrite) {
  const std::string launcher_only = "error: only the launcher may do this";
  EXPECT_EQ(text_of(call(usage_records, {}, "tiles")), launcher_only);
  EXPECT_EQ(text_of(call(usage_clear, {}, "tiles")), launcher_only);
  EXPECT_EQ(text_of(call(usage_done, {{"ids", nlohmann::json::array()}}, "tiles")), launcher_only);
  auto missing = text_of(call(usage_done, {}, "tiles"));
  EXPECT_EQ(missing.rfind("error: invalid args `ids` for command `command`", 0), 0u) << missing;

  test_.write_file(core::kUsageLogFile, line("tiles", 1000, 60000, true));
  {
    corvella::testing::FileSizeLimit full_disk(8);
    // The folded write fails at 8 bytes and gives the system error text.
    EXPECT_EQ(text_of(call(usage_records)), "error: File too large");
  }
  // The increments wait in the part file for the next call.
  EXPECT_TRUE(exists(core::kUsagePartFile));
  auto answer = call(usage_records);
  ASSERT_TRUE(answer);
  // The next call with room to write hands out the waiting record.
  EXPECT_EQ(answer.value().size(), 1u);
}

}  // namespace
}  // namespace corvella::apphost
