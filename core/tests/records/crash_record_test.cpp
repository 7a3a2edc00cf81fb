/*
 * Checks how a crash record becomes one log line and how its members are cleaned. write_crash_line
 * fixes the member order, omits absent members and escapes text. The clean_ and sanitize_ rules
 * shape versions, file names, OS versions and app names. panic_crash_record and
 * native_crash_prefix build records or prefixes that parse_crash_line accepts, and
 * append_crash_record_to adds a line at the path in CrashLogSettings, filling in version and OS
 * from the settings.
 */
#include "records/crash_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "base/unix_time.h"
#include "records/crash_log.h"

namespace corvella::core {
namespace {
namespace fs = std::filesystem;

using Opt = std::optional<std::string>;

TEST(CrashLine, LeavesOutWhatIsAbsentAndKeepsTheMemberOrder) {
  // A new record has an empty id and the main process; with everything else absent, the line holds
  // only id, at, kind and process.
  EXPECT_EQ(write_crash_line(new_crash_record("panic", 5)),
            "{\"id\":\"\",\"at\":5,\"kind\":\"panic\",\"process\":\"main\"}\n");

  CrashRecord full = new_crash_record("web_process", 1700000000123);
  full.id = "00000000000000ff";
  full.count = 2;
  full.frames = {CrashFrame{}, CrashFrame{"f<T>", "lib.so", 7, 255}};
  full.foreground = false;
  full.app = "tiles";
  full.process = "web";
  full.os = "12";
  full.version = "0.3.4";
  full.what = "SIGSEGV";
  // The order is fixed whatever the assignment order; an empty frame is written as {}, and false
  // is written, not omitted.
  EXPECT_EQ(write_crash_line(full),
            "{\"id\":\"00000000000000ff\",\"at\":1700000000123,\"kind\":\"web_process\","
            "\"what\":\"SIGSEGV\",\"version\":\"0.3.4\",\"os\":\"12\",\"process\":\"web\","
            "\"app\":\"tiles\",\"foreground\":false,\"frames\":[{},{\"function\":\"f<T>\","
            "\"module\":\"lib.so\",\"line\":7,\"offset\":255}],\"count\":2}\n");

  CrashRecord text = new_crash_record("panic", 1);
  text.what = "caf\xc3\xa9\"\n";
  // Quote and newline are escaped, while UTF-8 bytes pass through as they are.
  EXPECT_EQ(write_crash_line(text),
            "{\"id\":\"\",\"at\":1,\"kind\":\"panic\",\"what\":\"caf\xc3\xa9\\\"\\n\","
            "\"process\":\"main\"}\n");
}

TEST(CrashRules, CleanVersion) {
  // The leading digits and dots after an optional v are kept, with trailing dots dropped and at
  // most 20 characters; a value with no digits gives nothing.
  const std::pair<Opt, Opt> cases[] = {
      {std::nullopt, std::nullopt},
      {"v1.2.3", "1.2.3"},
      {"1.2.3-beta", "1.2.3"},
      {"1.2.3.", "1.2.3"},
      {"2024.10.1-rc.2", "2024.10.1"},
      {"no digits", std::nullopt},
      {"", std::nullopt},
      {std::string(25, '7'), std::string(20, '7')},
      {"1..........................", "1"},
      {"12.", "12"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(clean_version(input), expected);
}

TEST(CrashRules, SanitizeFileName) {
  const std::pair<Opt, Opt> cases[] = {
      {std::nullopt, std::nullopt},
      {"src/app_host.cpp", "app_host.cpp"},
      {"C:\\build\\src\\main.rs", "main.rs"},
      {"lib.jar!/a/b/C.class", "C.class"},
      {"a!b", "b"},
      {"plain-name_1+2.so", "plain-name_1+2.so"},
      {"folder/", std::nullopt},
      {"", std::nullopt},
      {"with space.cpp", std::nullopt},
      {"caf\xc3\xa9.cpp", std::nullopt},
      {std::string(80, 'a'), std::string(80, 'a')},
      {std::string(81, 'a'), std::nullopt},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(sanitize_file_name(input), expected) << input.value_or("(absent)");
}

TEST(CrashRules, OsVersionFromRelease) {
  // A VERSION_ID on the first line is not found and the first match wins. Quotes and a carriage
  // return are stripped, and rolling gives an empty string rather than nothing.
  const std::pair<std::string, Opt> cases[] = {
      {"NAME=\"Debian\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
      {"NAME=x\nVERSION_ID=22.04", "22.04"},
      {"NAME=x\nVERSION_ID=\"24.04\"\r\nID=y", "24.04"},
      {"VERSION_ID=12\nNAME=x\n", std::nullopt},
      {"NAME=x\nVERSION_ID=rolling\n", ""},
      {"NAME=x\nVERSION=\"12 (bookworm)\"\n", std::nullopt},
      {"NAME=x\nVERSION_ID=1\nVERSION_ID=2\n", "1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(os_version_from_release(text), expected);
}

TEST(CrashRules, AppNames) {
  // Names starting with u- report as built, while empty, uppercase, xn-- and leading-underscore
  // names give nothing.
  const std::pair<std::string, Opt> report[] = {
      {"u-", "built"},           {"u-anything at all", "built"},
      {"built", "built"},        {"u", "u"},
      {"launcher", "launcher"},  {"tiles-2", "tiles-2"},
      {"", std::nullopt},        {"Tiles", std::nullopt},
      {"xn--abc", std::nullopt}, {"_launcher", std::nullopt},
  };
  for (const auto& [app, expected] : report) EXPECT_EQ(report_app_name(app), expected) << app;

  // _tool- labels give their remainder, other _ labels give launcher, and the rest pass unchanged.
  const std::pair<std::string, std::string> labels[] = {
      {"tiles", "tiles"},        {"_tool-notes", "notes"}, {"_tool-", ""},
      {"_launcher", "launcher"}, {"_other", "launcher"},   {"u-mine", "u-mine"},
  };
  for (const auto& [label, app] : labels) EXPECT_EQ(usage_app_of_label(label), app) << label;
  // The empty remainder of a bare _tool- is refused.
  EXPECT_EQ(report_app_name(usage_app_of_label("_tool-")), std::nullopt);
}

TEST(CrashRules, PanicRecordFrame) {
  // The panic gets one frame, with the sanitized file name and line as function and the full path
  // as module.
  auto plain = panic_crash_record(9, PanicLocation{"plugins/app-host/src/app_host.cpp", 42});
  EXPECT_EQ(plain.kind, "panic");
  EXPECT_EQ(plain.what, "Panic");
  ASSERT_EQ(plain.frames.size(), 1u);
  EXPECT_EQ(plain.frames[0],
            (CrashFrame{"app_host.cpp:42", "plugins/app-host/src/app_host.cpp", 42, std::nullopt}));

  auto odd = panic_crash_record(9, PanicLocation{"src/odd name.cpp", 3});
  ASSERT_EQ(odd.frames.size(), 1u);
  // A file name that fails sanitizing leaves the frame without a function.
  EXPECT_EQ(odd.frames[0], (CrashFrame{std::nullopt, "src/odd name.cpp", 3, std::nullopt}));

  EXPECT_TRUE(panic_crash_record(9, std::nullopt).frames.empty());
}

TEST(CrashRules, NativePrefixMakesALineTheReaderAccepts) {
  // The prefix ends at the open at key, so the writer only appends a time and '}'. The version
  // keeps only its digits and dots, which makes 1.23.
  EXPECT_EQ(native_crash_prefix("SIGSEGV", "0.3.4"),
            R"({"kind":"native_crash","process":"main","what":"SIGSEGV","version":"0.3.4","at":)");
  EXPECT_EQ(native_crash_prefix("SIGABRT", "v1.2\"x-3"),
            R"({"kind":"native_crash","process":"main","what":"SIGABRT","version":"1.23","at":)");

  const std::uint64_t now = 1700000000000;
  // The completed line parses and gets a 16-character id.
  auto record = parse_crash_line(native_crash_prefix("SIGBUS", "0.3.4") + "1700000000000}", now);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->what, "SIGBUS");
  EXPECT_EQ(record->at, now);
  EXPECT_EQ(record->version, "0.3.4");
  EXPECT_EQ(record->id.size(), 16u);
}

TEST(CrashRules, UnixTimeBefore1970IsZero) {
  using std::chrono::milliseconds;
  // Times before the epoch clamp to 0.
  EXPECT_EQ(unix_time_ms_at(std::chrono::system_clock::time_point(milliseconds(-1))), 0u);
  EXPECT_EQ(unix_time_ms_at(std::chrono::system_clock::time_point(milliseconds(1234))), 1234u);
}

class CrashAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvella-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Holds the log path, plus the version and OS version used to fill records.
    settings_ = {dir_ / kCrashLogFile, "0.3.4", "12"};
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string log() const {
    std::ifstream in(settings_.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  CrashLogSettings settings_;
};

TEST_F(CrashAppendTest, FillsVersionAndOsOnlyWhenAbsent) {
  // Settings fill version and os only when the record lacks them, and once os is cleared no os
  // member is written.
  append_crash_record_to(settings_, new_crash_record("panic", 1));
  CrashRecord own = new_crash_record("panic", 2);
  own.version = "9.9.9";
  append_crash_record_to(settings_, own);
  settings_.os.reset();
  append_crash_record_to(settings_, new_crash_record("panic", 3));
  EXPECT_EQ(
      log(),
      "{\"id\":\"\",\"at\":1,\"kind\":\"panic\",\"version\":\"0.3.4\",\"os\":\"12\","
      "\"process\":\"main\"}\n"
      "{\"id\":\"\",\"at\":2,\"kind\":\"panic\",\"version\":\"9.9.9\",\"os\":\"12\","
      "\"process\":\"main\"}\n"
      "{\"id\":\"\",\"at\":3,\"kind\":\"panic\",\"version\":\"0.3.4\",\"process\":\"main\"}\n");
}

TEST_F(CrashAppendTest, StopsAboveTheCap) {
  // At exactly the cap the append still lands; at one byte over, the file does not grow.
  for (std::uintmax_t size : {kCrashLogCapBytes, kCrashLogCapBytes + 1}) {
    std::ofstream(settings_.path, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    append_crash_record_to(settings_, new_crash_record("panic", 1));
    const bool took = fs::file_size(settings_.path) > size;
    EXPECT_EQ(took, size == kCrashLogCapBytes) << size;
  }
}

TEST_F(CrashAppendTest, AMissingFolderDropsTheRecord) {
  // The folder is not created, so no file appears.
  settings_.path = dir_ / "gone" / kCrashLogFile;
  append_crash_record_to(settings_, new_crash_record("panic", 1));
  EXPECT_FALSE(fs::exists(settings_.path));
}

}  // namespace
}  // namespace corvella::core
