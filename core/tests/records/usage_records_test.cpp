/*
 * Checks the usage records. parse_usage_record and usage_record_object convert between one JSON
 * line and a UsageRecord, and read_usage_records keeps the readable lines no older than thirty
 * days. fold_usage_part sums the stretch lines of the part file into taken records per app and UTC
 * day, writes the taken list and removes the part file. The fold fixture writes the part file into
 * a fresh temporary directory and returns the vector the fold changed, so each test passes in the
 * taken list the fold should start from.
 */
#include "records/usage_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "file_size_limit.h"
#include "records/usage_log.h"

namespace corvella::core {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kDay = 86400000;
constexpr std::uint64_t kNow = 19700 * kDay + 12 * 3600000;  // noon UTC

TEST(UsageRecordLine, ReadsTheTakenList) {
  // Key order is free, unknown keys are ignored, and app may be null or absent. A missing visits,
  // visits of 2^32, a non-string app, a repeated key, an array, text after the object or empty
  // text all read as nothing.
  const std::pair<std::string, std::optional<UsageRecord>> cases[] = {
      {R"({"id":"a","at":5,"app":"tiles","seconds":60,"visits":1})",
       UsageRecord{"a", 5, "tiles", 60, 1}},
      {R"({"visits":2,"seconds":1,"at":5,"id":"b","app":null,"extra":[1]})",
       UsageRecord{"b", 5, std::nullopt, 1, 2}},
      {R"({"id":"c","at":5,"seconds":1,"visits":2})", UsageRecord{"c", 5, std::nullopt, 1, 2}},
      {R"({"id":"d","at":5,"seconds":1})", std::nullopt},
      {R"({"id":"d","at":5,"seconds":1,"visits":4294967296})", std::nullopt},
      {R"({"id":"d","at":5,"seconds":1,"visits":1,"app":3})", std::nullopt},
      {R"({"id":"d","id":"d","at":5,"seconds":1,"visits":1})", std::nullopt},
      {R"(["d",5,null,1,1])", std::nullopt},
      {R"({"id":"d","at":5,"seconds":1,"visits":1} {})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(parse_usage_record(line), expected) << line;

  const UsageRecord record{"00000000000000ab", 7, "tiles", 3, 1};
  EXPECT_EQ(usage_record_object(record).dump(),
            R"({"id":"00000000000000ab","at":7,"app":"tiles","seconds":3,"visits":1})");
  EXPECT_EQ(parse_usage_record(usage_record_object(record).dump()), record);
  // app is left out of the object when it has no value, and keys come in the order id, at, app,
  // seconds, visits.
  EXPECT_EQ(usage_record_object(UsageRecord{"x", 1, std::nullopt, 0, 0}).dump(),
            R"({"id":"x","at":1,"seconds":0,"visits":0})");
}

TEST(UsageRecordLine, LeavesOutRecordsOlderThanThirtyDays) {
  std::string text;
  // Three records straddle the cutoff: one at exactly thirty days before kNow is kept, one a
  // millisecond older is dropped, and one a day ahead is kept. The garbage line is skipped without
  // failing the read.
  for (std::uint64_t at : {kNow - 30 * kDay - 1, kNow - 30 * kDay, kNow + kDay})
    text += usage_record_object(UsageRecord{std::to_string(at), at, "a", 1, 1}).dump() + "\n";
  text += "garbage\n";
  std::vector<std::string> ids;
  for (const auto& record : read_usage_records(text, kNow)) ids.push_back(record.id);
  EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(kNow - 30 * kDay),
                                           std::to_string(kNow + kDay)}));
}

class UsageFoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvella-fold-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void write_part(const std::string& text) {
    std::ofstream(dir_ / kUsagePartFile, std::ios::binary) << text;
  }
  std::string read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // EXPECT rather than ASSERT lets the helper still return. taken is passed by value and returned
  // after fold_usage_part has changed it.
  std::vector<UsageRecord> fold(const std::string& part, std::vector<UsageRecord> taken = {}) {
    write_part(part);
    auto folded = fold_usage_part(dir_, taken, kNow);
    EXPECT_TRUE(folded.ok());
    return taken;
  }
  fs::path dir_;
};

// Maps v to the fresh flag of write_stretch_line: 1 is fresh, and any other value is not.
std::string line(const std::string& app, std::uint64_t at, std::uint64_t ms, int v) {
  return write_stretch_line(app, at, ms, v == 1);
}

TEST_F(UsageFoldTest, OneRecordPerAppAndUtcDay) {
  std::string part;
  const std::uint64_t first = kNow - 3600000;
  // Ten one-minute lines of one app on one UTC day fold into one record. 10 × 60000 ms gives 600
  // seconds, and only the first line is fresh, so visits is 1. at is the last line's at, and the
  // id comes from record_id over the app, at and ms of the first line.
  for (int i = 0; i < 10; ++i) part += line("tiles", first + i * 60000, 60000, i == 0 ? 1 : 0);
  auto taken = fold(part);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], (UsageRecord{record_id("tiles|" + std::to_string(first) + "|60000"),
                                   first + 9 * 60000, "tiles", 600, 1}));
  EXPECT_FALSE(fs::exists(dir_ / kUsagePartFile));
  EXPECT_EQ(read(kUsageTakenFile), usage_record_object(taken[0]).dump() + "\n");

  const std::uint64_t midnight = kNow - 12 * 3600000;
  // midnight - 1 and midnight fall on different UTC days, so tiles gives two records of 2 and 3
  // seconds. u-a and u-b fold together under built: 1000 + 1000 ms gives 2 seconds, the one fresh
  // line gives visits 1, and the later line gives at.
  taken = fold(line("tiles", midnight - 1, 2000, 1) + line("tiles", midnight, 3000, 0) +
               line("notes", midnight, 4000, 1) + line("u-a", midnight, 1000, 0) +
               line("u-b", midnight + 5, 1000, 1));
  std::vector<std::pair<std::optional<std::string>, std::uint64_t>> apps;
  for (const auto& record : taken) apps.emplace_back(record.app, record.seconds);
  EXPECT_EQ(apps, (std::vector<std::pair<std::optional<std::string>, std::uint64_t>>{
                      {"tiles", 2}, {"tiles", 3}, {"notes", 4}, {"built", 2}}));
  EXPECT_EQ(taken.back().visits, 1u);
  EXPECT_EQ(taken.back().at, midnight + 5);
}

TEST_F(UsageFoldTest, SkipsLinesThatBreakTheRules) {
  // Each text is skipped on its own: an at more than 60000 ms past kNow, an at older than thirty
  // days, v of 2, an upper-case name, _launcher, a negative at, a missing v, or text after the
  // object.
  const std::string skipped[] = {
      line("tiles", kNow + 60001, 5000, 1),
      line("tiles", kNow - 30 * kDay - 1, 5000, 1),
      R"({"app":"tiles","at":1,"ms":5000,"v":2})"
      "\n",
      line("Tiles", kNow, 5000, 1),
      line("_launcher", kNow, 5000, 1),
      R"({"app":"tiles","at":-1,"ms":5000,"v":1})"
      "\n",
      R"({"app":"tiles","at":1,"ms":5000})"
      "\n",
      R"({"app":"tiles","at":1,"ms":5000,"v":1}x)"
      "\n",
  };
  for (const auto& text : skipped) EXPECT_TRUE(fold(text).empty()) << text;
  // The edges themselves are counted.
  EXPECT_EQ(fold(line("a", kNow + 60000, 5000, 1) + line("b", kNow - 30 * kDay, 5000, 1)).size(),
            2u);
}

TEST_F(UsageFoldTest, CapsLinesAtSixHoursAndDropsDaysUnderASecond) {
  // 30000000 ms is cut to 21600 seconds, six hours, yet the id is still built from the ms written
  // in the line.
  auto taken = fold(line("tiles", kNow, 30000000, 1));
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].seconds, 21600u);
  EXPECT_EQ(taken[0].id, record_id("tiles|" + std::to_string(kNow) + "|30000000"));

  // 500 + 499 = 999 ms sums to under a second, so no record is kept. The part file is still
  // removed, and no taken file is written.
  EXPECT_TRUE(fold(line("notes", kNow, 500, 1) + line("notes", kNow + 1, 499, 0)).empty());
  EXPECT_FALSE(fs::exists(dir_ / kUsagePartFile));
  EXPECT_FALSE(fs::exists(dir_ / kUsageTakenFile));
}

TEST_F(UsageFoldTest, AFoldRepeatedAfterAnInterruptionAddsNoDuplicate) {
  const std::string part = line("tiles", kNow, 60000, 1) + line("notes", kNow, 60000, 1);
  auto taken = fold(part);
  ASSERT_EQ(taken.size(), 2u);
  // The same part folded again onto its own result adds no record.
  EXPECT_EQ(fold(part, taken), taken);
}

TEST_F(UsageFoldTest, KeepsTheNewestTwoHundred) {
  std::string part;
  for (int i = 0; i < 250; ++i) part += line("a" + std::to_string(i), kNow - i, 1000, 1);
  auto taken = fold(part);
  ASSERT_EQ(taken.size(), 200u);
  EXPECT_EQ(taken.front().app, "a50");
  EXPECT_EQ(taken.back().app, "a249");
}

TEST_F(UsageFoldTest, AFailedWriteKeepsThePartFile) {
  write_part(line("tiles", kNow, 60000, 1));
  std::vector<UsageRecord> taken;
  {
    // With FileSizeLimit(8) in force, the fold fails and reports the error. The part file survives
    // and no taken file is left, so the same lines can be folded again.
    testing::FileSizeLimit full_disk(8);
    auto folded = fold_usage_part(dir_, taken, kNow);
    ASSERT_FALSE(folded.ok());
    EXPECT_EQ(folded.error(), "File too large");
  }
  EXPECT_TRUE(fs::exists(dir_ / kUsagePartFile));
  EXPECT_FALSE(fs::exists(dir_ / kUsageTakenFile));
}

TEST_F(UsageFoldTest, WritingNoRecordRemovesTheTakenList) {
  ASSERT_TRUE(write_taken_records(dir_, {UsageRecord{"a", 1, std::nullopt, 1, 1}}).ok());
  EXPECT_TRUE(fs::exists(dir_ / kUsageTakenFile));
  // One entry in the directory means the write left no other file behind. Writing an empty list
  // removes the taken file, and doing so when it is already gone still succeeds.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  ASSERT_TRUE(write_taken_records(dir_, {}).ok());
  EXPECT_FALSE(fs::exists(dir_ / kUsageTakenFile));
  EXPECT_TRUE(write_taken_records(dir_, {}).ok());
}

}  // namespace
}  // namespace corvella::core
