/*
 * Exercises reading and rewriting of the crash log, which holds one JSON record per line.
 * parse_crash_line either drops a line or returns a record with cleaned members and an id
 * recomputed from its signature. read_crash_log applies it to each line, then drops native echoes,
 * merges repeats within a day and keeps the newest twenty. rewrite_crash_log writes records back,
 * or removes the file when none remain. Times are milliseconds, measured against the fixed kNow.
 */
#include "records/crash_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "file_size_limit.h"

namespace corvella::core {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kNow = 1700000000000;
constexpr std::uint64_t kDay = 86400000;

// Smallest line the reader keeps; tests add or change members on the returned object.
nlohmann::json line_of(std::uint64_t at, const std::string& kind = "panic") {
  return {{"at", at}, {"kind", kind}, {"process", "main"}};
}

std::optional<CrashRecord> parse(const nlohmann::json& line) {
  return parse_crash_line(line.dump(), kNow);
}

std::string log_of(const std::vector<nlohmann::json>& lines) {
  std::string text;
  for (const auto& line : lines) text += line.dump() + "\n";
  return text;
}

TEST(CrashLineReading, DropsLinesThatBreakTheRules) {
  // Each of these drops the whole line. The causes are non-object JSON, trailing text, a repeated
  // key, a missing or unknown kind (case matters), or an at that is missing, zero, negative or
  // fractional. A null or wrongly typed member, a count past 32 bits, malformed frames, or bytes
  // that are not UTF-8 drop it too.
  const std::string dropped[] = {
      "",
      "[]",
      "{\"at\":1700000000000,\"kind\":\"panic\"} x",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"kind\":\"panic\"}",
      "{\"at\":1700000000000}",
      "{\"at\":1700000000000,\"kind\":\"Panic\"}",
      "{\"at\":1700000000000,\"kind\":null}",
      "{\"kind\":\"panic\"}",
      "{\"at\":0,\"kind\":\"panic\"}",
      "{\"at\":-5,\"kind\":\"panic\"}",
      "{\"at\":1.7e12,\"kind\":\"panic\"}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"id\":null}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"process\":1}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"what\":5}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"foreground\":\"yes\"}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"count\":4294967296}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"frames\":null}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"frames\":[1]}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"frames\":[{\"line\":-1}]}",
      "{\"at\":1700000000000,\"kind\":\"panic\",\"what\":\"\xff\"}",
  };
  for (const auto& line : dropped) EXPECT_FALSE(parse_crash_line(line, kNow)) << line;

  // The window is inclusive, from 30 days back to one day ahead; one millisecond beyond either end
  // drops the line.
  const std::pair<std::uint64_t, bool> times[] = {
      {kNow - 30 * kDay, true},
      {kNow - 30 * kDay - 1, false},
      {kNow + kDay, true},
      {kNow + kDay + 1, false},
  };
  for (const auto& [at, kept] : times) EXPECT_EQ(parse(line_of(at)).has_value(), kept) << at;
  for (const char* kind : {"panic", "crash", "native_crash", "anr", "low_memory", "init_failure",
                           "web_process", "hang"})
    EXPECT_TRUE(parse(line_of(kNow, kind))) << kind;
  // Early in 1970 the window's lower end does not wrap around.
  EXPECT_TRUE(parse_crash_line(line_of(5).dump(), 1000));
}

TEST(CrashLineReading, CleansMembers) {
  // These members are cleaned, not rejected: the id is replaced, the version cleaned, a null os
  // made absent, the unknown process gpu made other, the u- app made built, count 0 raised to 1,
  // and the unknown extra ignored.
  auto line = line_of(kNow);
  line["id"] = "whatever";
  line["what"] = "SIGSEGV";
  line["version"] = "v0.3.4-rc1";
  line["os"] = nullptr;
  line["process"] = "gpu";
  line["app"] = "u-mine";
  line["foreground"] = true;
  line["extra"] = {1, 2};
  line["count"] = 0;
  auto record = parse(line);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->what, "SIGSEGV");
  EXPECT_EQ(record->version, "0.3.4");
  EXPECT_EQ(record->os, std::nullopt);
  EXPECT_EQ(record->process, "other");
  EXPECT_EQ(record->app, "built");
  EXPECT_EQ(record->foreground, true);
  EXPECT_EQ(record->count, 1u);
  EXPECT_EQ(record->id, crash_record_id(*record));
  EXPECT_NE(record->id, "whatever");

  // A what string that breaks the rules is cleared while the record is kept; it must be non-empty,
  // have no space and no leading digit, and be at most 96 characters.
  const std::pair<nlohmann::json, std::optional<std::string>> whats[] = {
      {"Panic", "Panic"},
      {"a.b_c$d-1", "a.b_c$d-1"},
      {"1abc", std::nullopt},
      {"", std::nullopt},
      {"has space", std::nullopt},
      {std::string(96, 'w'), std::string(96, 'w')},
      {std::string(97, 'w'), std::nullopt},
  };
  for (const auto& [what, expected] : whats) {
    auto with = line_of(kNow);
    with["what"] = what;
    EXPECT_EQ(parse(with)->what, expected) << what;
  }

  const std::pair<nlohmann::json, std::optional<std::string>> apps[] = {
      {"tiles", "tiles"}, {"built", "built"}, {"Tiles", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& [app, expected] : apps) {
    auto with = line_of(kNow);
    with["app"] = app;
    EXPECT_EQ(parse(with)->app, expected) << app;
  }

  // Counts clamp to 9999.
  for (const auto& [count, expected] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {1, 1}, {9999, 9999}, {10000, 9999}, {4294967295u, 9999}}) {
    auto with = line_of(kNow);
    with["count"] = count;
    EXPECT_EQ(parse(with)->count, expected) << count;
  }
  auto missing = line_of(kNow);
  missing.erase("process");
  EXPECT_EQ(parse(missing)->process, "other");
}

TEST(CrashLineReading, CleansFrames) {
  auto line = line_of(kNow);
  line["frames"] = nlohmann::json::array({
      {{"function", "ns::f<int>(a, b) [clone] #2 ~x = y + z & *p {}"}, {"module", "/x/lib.so"}},
      {{"function", "bad\"quote"}, {"module", "ok.so"}, {"offset", 16}},
      {{"function", "bad\"quote"}, {"line", 3}, {"offset", 16}},
      {{"module", nullptr}, {"function", nullptr}, {"line", nullptr}},
      {{"function", std::string(170, 'f')}},
      {{"function", std::string(150, 'f') + "\xc3\xa9"}},
      {{"function", std::string(160, 'f') + "\xc3\xa9"}},
      {{"module", "C:\\dir\\mod.dll"}, {"unknown", 1}},
  });
  auto record = parse(line);
  ASSERT_TRUE(record);
  const std::vector<CrashFrame> expected = {
      {"ns::f<int>(a, b) [clone] #2 ~x = y + z & *p {}", "lib.so", std::nullopt, std::nullopt},
      {std::nullopt, "ok.so", std::nullopt, 16},
      {std::string(160, 'f'), std::nullopt, std::nullopt, std::nullopt},
      {std::string(160, 'f'), std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "mod.dll", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(record->frames, expected);

  auto many = line_of(kNow);
  many["frames"] = nlohmann::json::array();
  for (int i = 0; i < 40; ++i) many["frames"].push_back({{"function", "f" + std::to_string(i)}});
  // Only the first 32 frames are kept.
  ASSERT_EQ(parse(many)->frames.size(), 32u);
  EXPECT_EQ(parse(many)->frames.back().function, "f31");
}

TEST(CrashSignature, NamesKindProcessWhatAppAndFourFrames) {
  CrashRecord bare = new_crash_record("web_process", kNow);
  bare.process = "web";
  bare.app = "tiles";
  // The fields are kind, process, what, app and frames, joined by '|' and left empty when absent.
  EXPECT_EQ(crash_signature(bare), "web_process|web||tiles|");

  CrashRecord framed = new_crash_record("panic", kNow);
  framed.what = "Panic";
  framed.app = "tiles";
  framed.frames = {{"main.cpp:3", "main.cpp", 3, std::nullopt},
                   {std::nullopt, "lib.so", std::nullopt, 0xBEEF},
                   {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                   {std::nullopt, "m", std::nullopt, 0},
                   {"fifth", std::nullopt, std::nullopt, std::nullopt}};
  // At most four frames count. Each gives its function, or else its module, '+' and the offset in
  // lowercase hex, with a missing offset shown as 0. The app field is empty here although app is
  // set.
  EXPECT_EQ(crash_signature(framed), "panic|main|Panic||main.cpp:3|lib.so+beef|+0|m+0");
  // The id is record_id of the decimal time, '|' and the signature.
  EXPECT_EQ(crash_record_id(framed),
            record_id(std::to_string(kNow) + "|panic|main|Panic||main.cpp:3|lib.so+beef|+0|m+0"));
}

TEST(CrashLogReading, DropsTheNativeEchoOfAPanicOrCrash) {
  auto framed_crash = line_of(kNow, "crash");
  framed_crash["frames"] = {{{"function", "f"}}};
  struct Case {
    std::vector<nlohmann::json> lines;
    std::vector<std::string> kinds_left;
  };
  // A native_crash less than 15000 ms from a panic, in either order, is dropped, and at exactly
  // 15000 both stay. A framed crash also absorbs a native_crash and a frameless crash 10000 ms
  // later. A frameless crash absorbs nothing, and a panic keeps a later crash.
  const Case cases[] = {
      {{line_of(kNow), line_of(kNow + 1000, "native_crash")}, {"panic"}},
      {{line_of(kNow), line_of(kNow + 14999, "native_crash")}, {"panic"}},
      {{line_of(kNow), line_of(kNow + 15000, "native_crash")}, {"panic", "native_crash"}},
      {{line_of(kNow + 2000, "native_crash"), line_of(kNow + 3000)}, {"panic"}},
      {{framed_crash, line_of(kNow + 1000, "native_crash")}, {"crash"}},
      {{framed_crash, line_of(kNow + 10000, "crash")}, {"crash"}},
      {{line_of(kNow), line_of(kNow + 10000, "crash")}, {"panic", "crash"}},
      {{line_of(kNow, "crash"), line_of(kNow + 1000, "native_crash")}, {"crash", "native_crash"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> kinds;
    for (const auto& record : read_crash_log(log_of(c.lines), kNow + kDay / 2))
      kinds.push_back(record.kind);
    EXPECT_EQ(kinds, c.kinds_left) << log_of(c.lines);
  }
}

TEST(CrashLogReading, MergesRepeatsWithinADay) {
  auto panic_at = [](std::uint64_t at, const char* version, std::uint32_t count = 1) {
    auto line = line_of(at);
    line["version"] = version;
    line["frames"] = {{{"function", "main.cpp:3"}}};
    line["count"] = count;
    return line;
  };
  const std::uint64_t now = kNow + 2 * kDay;
  const std::uint64_t hour = 3600000;
  struct Case {
    std::vector<nlohmann::json> lines;
    std::vector<std::uint32_t> counts;
  };
  // Lines with the same signature and version less than a day apart merge in either order, with
  // counts summed up to 9999. Lines a full day apart or with another version stay separate, and
  // identical lines collapse to count 1.
  const Case cases[] = {
      {{panic_at(kNow + 3 * hour, "1.0"), panic_at(kNow, "1.0")}, {2}},
      {{panic_at(kNow, "1.0"), panic_at(kNow + 25 * hour, "1.0")}, {1, 1}},
      {{panic_at(kNow, "1.0"), panic_at(kNow + kDay - 1, "1.0")}, {2}},
      {{panic_at(kNow, "1.0"), panic_at(kNow + kDay, "1.0")}, {1, 1}},
      {{panic_at(kNow, "1.0"), panic_at(kNow + hour, "1.1")}, {1, 1}},
      {{panic_at(kNow, "1.0"), panic_at(kNow, "1.0")}, {1}},
      {{panic_at(kNow, "1.0", 9000), panic_at(kNow + hour, "1.0", 5000)}, {9999}},
      {{line_of(kNow), line_of(kNow + hour)}, {2}},
  };
  for (const auto& c : cases) {
    auto records = read_crash_log(log_of(c.lines), now);
    std::vector<std::uint32_t> counts;
    for (const auto& record : records) counts.push_back(record.count);
    EXPECT_EQ(counts, c.counts) << log_of(c.lines);
  }
  // The merge keeps the earlier time even though the later line comes first.
  auto merged =
      read_crash_log(log_of({panic_at(kNow + 3 * hour, "1.0"), panic_at(kNow, "1.0")}), now);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].at, kNow);
}

TEST(CrashLogReading, KeepsTheTwentyNewestAndIsStableOnRereading) {
  std::vector<nlohmann::json> lines;
  // Of 25 valid lines plus an invalid one, the 20 newest, W5 to W24, remain, oldest first.
  for (int i = 0; i < 25; ++i) {
    auto line = line_of(kNow + i);
    line["what"] = "W" + std::to_string(i);
    lines.push_back(line);
  }
  lines.push_back("not json");
  auto records = read_crash_log(log_of(lines), kNow);
  ASSERT_EQ(records.size(), 20u);
  EXPECT_EQ(records.front().what, "W5");
  EXPECT_EQ(records.back().what, "W24");

  std::string rewritten;
  for (const auto& record : records) rewritten += write_crash_line(record);
  // Rereading the rewritten records gives them back unchanged, so each read-then-rewrite cycle is
  // stable.
  EXPECT_EQ(read_crash_log(rewritten, kNow), records);
}

TEST(CrashLogReading, ADamagedLineCostsOnlyItself) {
  // A torn or damaged line (here bytes that are not UTF-8) must not hide the others, or the
  // rewrite that follows every read would delete them.
  const std::string text =
      line_of(kNow).dump() + "\n{\"what\":\"\xe2\x82\n" + line_of(kNow + 1, "hang").dump() + "\n";
  // The middle line stops inside a multi-byte character, yet its neighbours still come back in
  // order.
  auto records = read_crash_log(text, kNow);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].kind, "hang");
}

class CrashRewriteTest : public ::testing::Test {
 protected:
  // A fresh directory per test keeps the entry counts below exact.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvella-crashlog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(CrashRewriteTest, WritesTheLogWholeAndRemovesWhenEmpty) {
  const fs::path log = dir_ / kCrashLogFile;
  auto record = *parse(line_of(kNow));
  // Records are written as given, duplicates included, and no stray file is left.
  ASSERT_TRUE(rewrite_crash_log(log, {record, record}).ok());
  std::ifstream in(log, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            write_crash_line(record) + write_crash_line(record));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // An empty list removes the log, and repeating that on an absent file still succeeds.
  ASSERT_TRUE(rewrite_crash_log(log, {}).ok());
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(rewrite_crash_log(log, {}).ok());
}

TEST_F(CrashRewriteTest, AFailedWriteLeavesTheLogAndNamesTheError) {
  const fs::path log = dir_ / kCrashLogFile;
  std::ofstream(log) << "old\n";
  {
    // Within this scope the write fails with File too large; afterwards the old text stands and no
    // second file remains.
    testing::FileSizeLimit full_disk(8);
    auto written = rewrite_crash_log(log, {*parse(line_of(kNow))});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large");
  }
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  const fs::path folder = dir_ / "folder.jsonl";
  fs::create_directory(folder);
  // A directory at the path makes removal fail with Is a directory.
  auto removed = rewrite_crash_log(folder, {});
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Is a directory");
}

TEST(CrashAnswer, AddsTheFingerprintLast) {
  auto record = *parse(line_of(kNow));
  // Record members come first, then fingerprint, which equals the signature.
  EXPECT_EQ(crash_answer_item(record).dump(),
            "{\"id\":\"" + record.id +
                "\",\"at\":1700000000000,\"kind\":\"panic\","
                "\"process\":\"main\",\"fingerprint\":\"panic|main|||\"}");
}

}  // namespace
}  // namespace corvella::core
