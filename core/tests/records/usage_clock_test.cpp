/*
 * Checks the foreground usage clock. extend_stretch and switch_stretch move a ForegroundStretch
 * forward and return a UsageIncrement only when time is credited, and append_usage_line writes
 * such increments as JSON lines to a log in a temporary directory. The stretch tests carry one
 * mutable stretch through a run of calls, so each expectation depends on the state the previous
 * call left.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "records/usage_log.h"

namespace corvella::core {
namespace {
namespace fs = std::filesystem;

using Increment = std::optional<UsageIncrement>;

// Builds a stretch that has a label, so its time is being counted; the fields go in the order
// label, start, last, fresh.
ForegroundStretch counting(const std::string& label, std::uint64_t start, std::uint64_t last,
                           bool fresh) {
  return ForegroundStretch{label, start, last, fresh};
}

TEST(UsageStretch, ExtendCountsGapsOfAtMostTwoMinutesInTheFirstTwoHours) {
  struct Case {
    ForegroundStretch stretch;
    std::uint64_t now;
    Increment increment;
  };
  // Each case gives the stretch before the call, the clock now and the increment expected. A gap
  // from last to now of 1 to 120000 ms is credited while now stays within 7200000 ms of start:
  // last 7140000 and now 7200000 yield 60000, but last 7200000 and now 7200001 yield nothing. A
  // zero gap, a clock that went back, a gap of 120001 ms or a stretch without a label also yield
  // nothing.
  const Case cases[] = {
      {ForegroundStretch{}, 5000, std::nullopt},
      {counting("a", 0, 0, true), 60000, UsageIncrement{"a", 60000, true}},
      {counting("a", 0, 60000, false), 120000, UsageIncrement{"a", 60000, false}},
      {counting("a", 0, 1000, false), 1000, std::nullopt},
      {counting("a", 0, 1000, false), 500, std::nullopt},
      {counting("a", 0, 0, true), 120000, UsageIncrement{"a", 120000, true}},
      {counting("a", 0, 0, true), 120001, std::nullopt},
      {counting("a", 0, 7140000, false), 7200000, UsageIncrement{"a", 60000, false}},
      {counting("a", 0, 7200000, false), 7200001, std::nullopt},
      {counting("a", 10000, 10000, true), 5000, std::nullopt},
  };
  for (const auto& c : cases) {
    ForegroundStretch stretch = c.stretch;
    EXPECT_EQ(extend_stretch(stretch, c.now), c.increment) << c.now;
    // A labelled stretch moves last to now even when nothing is credited, so the next gap is
    // measured from this call; an unlabelled one keeps its last.
    EXPECT_EQ(stretch.last, c.stretch.label ? c.now : c.stretch.last);
    // Fresh stays set only until an increment is returned, and that increment carries the fresh
    // flag the stretch had.
    EXPECT_EQ(stretch.fresh, c.stretch.fresh && !c.increment);
  }
}

TEST(UsageStretch, FocusChangesOpenAndCloseStretches) {
  ForegroundStretch stretch;
  // Losing the focus of a window that is not counted changes nothing.
  EXPECT_EQ(switch_stretch(stretch, "tiles", false, 1000), std::nullopt);
  EXPECT_EQ(stretch, ForegroundStretch{});

  EXPECT_EQ(switch_stretch(stretch, "tiles", true, 1000), std::nullopt);
  EXPECT_EQ(stretch, counting("tiles", 1000, 1000, true));
  EXPECT_EQ(switch_stretch(stretch, "tiles", true, 5000), std::nullopt);
  EXPECT_EQ(stretch, counting("tiles", 1000, 1000, true));

  // Focus moves to the launcher: the app's time comes out, the launcher's stretch is a visit.
  EXPECT_EQ(switch_stretch(stretch, "_launcher", true, 31000),
            (UsageIncrement{"tiles", 30000, true}));
  EXPECT_EQ(stretch, counting("_launcher", 31000, 31000, true));
  // Losing focus of tiles, which is not the counted label, leaves the launcher's stretch alone.
  EXPECT_EQ(switch_stretch(stretch, "tiles", false, 32000), std::nullopt);

  // The launcher's stretch closes with 40000 - 31000 = 9000 ms and leaves an unlabelled stretch
  // starting at 40000.
  EXPECT_EQ(switch_stretch(stretch, "_launcher", false, 40000),
            (UsageIncrement{"_launcher", 9000, true}));
  EXPECT_EQ(stretch, (ForegroundStretch{std::nullopt, 40000, 40000, true}));

  // A window that was away for longer than two minutes gives nothing for that gap.
  stretch = counting("tiles", 0, 0, false);
  EXPECT_EQ(switch_stretch(stretch, "notes", true, 600000), std::nullopt);
  EXPECT_EQ(stretch, counting("notes", 600000, 600000, true));
}

TEST(UsageStretch, ThreeHoursInFrontStopAfterTwo) {
  ForegroundStretch stretch;
  (void)switch_stretch(stretch, "tiles", true, 0);
  std::uint64_t counted = 0;
  // 180 ticks of one minute are made, but only the first 120, within two hours of start, are
  // credited: 120 × 60000 = 7200000 ms.
  for (std::uint64_t now = 60000; now <= 3 * 3600000; now += 60000)
    if (auto increment = extend_stretch(stretch, now)) counted += increment->ms;
  EXPECT_EQ(counted, 7200000u);
}

class UsageAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvella-usage-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string log() const {
    std::ifstream in(dir_ / kUsageLogFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(UsageAppendTest, WritesOneLinePerIncrementUnderTheReportedName) {
  // The fresh flag becomes v 1 or 0. The name u-mine is logged as built, while an empty name and
  // Bad produce no line at all.
  append_usage_line(dir_, "tiles", 1700000000000, 60000, true);
  append_usage_line(dir_, "u-mine", 1700000000001, 5, false);
  append_usage_line(dir_, "launcher", 2, 0, false);
  append_usage_line(dir_, "", 3, 1, false);
  append_usage_line(dir_, "Bad", 3, 1, false);
  EXPECT_EQ(log(),
            "{\"app\":\"tiles\",\"at\":1700000000000,\"ms\":60000,\"v\":1}\n"
            "{\"app\":\"built\",\"at\":1700000000001,\"ms\":5,\"v\":0}\n"
            "{\"app\":\"launcher\",\"at\":2,\"ms\":0,\"v\":0}\n");
}

TEST_F(UsageAppendTest, AnAppendAfterATornLineStartsOnALineOfItsOwn) {
  // Seeds the log with a record cut off before its newline. The first append must begin by ending
  // that line, and the second append adds no blank line.
  std::ofstream(dir_ / kUsageLogFile, std::ios::binary) << "{\"app\":\"tiles\",\"at\":17";
  append_usage_line(dir_, "tiles", 1700000000000, 60000, true);
  append_usage_line(dir_, "tiles", 1700000000001, 5, false);
  EXPECT_EQ(log(),
            "{\"app\":\"tiles\",\"at\":17\n"
            "{\"app\":\"tiles\",\"at\":1700000000000,\"ms\":60000,\"v\":1}\n"
            "{\"app\":\"tiles\",\"at\":1700000000001,\"ms\":5,\"v\":0}\n");
}

TEST_F(UsageAppendTest, StopsAboveTheCap) {
  // A log of exactly the cap still grows by one line; one byte over the cap, the append leaves the
  // file as it was.
  for (std::uintmax_t size : {kUsageLogCapBytes, kUsageLogCapBytes + 1}) {
    std::ofstream(dir_ / kUsageLogFile, std::ios::binary | std::ios::trunc)
        << std::string(size, 'x');
    append_usage_line(dir_, "tiles", 1, 1, true);
    EXPECT_EQ(fs::file_size(dir_ / kUsageLogFile) > size, size == kUsageLogCapBytes) << size;
  }
}

}  // namespace
}  // namespace corvella::core
