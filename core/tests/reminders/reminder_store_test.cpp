/*
 * Tests the reminder store's path from file text to a Saved value and back. load_saved takes
 * optional text and the current instant and returns a Saved plus a clamped poll start.
 * reminder_store_text writes a Saved as compact JSON with sorted keys. read_reminder_store and
 * write_state_file move that text through a file with a size cap. Every broken store loads as an
 * empty Saved with a poll start fifteen minutes before now; stored last_poll text is kept as read
 * and only the derived instant is clamped. File tests run in a temporary folder that is cleared
 * before and after each test.
 */
#include "reminders/reminder_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/state_files.h"

namespace corvella::core {
namespace {

using namespace std::chrono;
using nlohmann::json;

// Parses RFC 3339 text and adds the fractional nanoseconds to the whole seconds. A failed parse is
// recorded as a test failure and gives the epoch, so the caller still gets a value.
UtcInstant at(std::string_view text) {
  const auto parsed = parse_rfc3339(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? UtcInstant(parsed->seconds) + parsed->fraction : UtcInstant{};
}

// Fixed clock for every load_saved call. Its quarter-second fraction lets the clamping cases probe
// sub-second edges.
const UtcInstant kNow = at("2026-12-12T17:40:05.250Z");
// Poll start reported when the store has no usable last_poll: 900 seconds, fifteen minutes, before
// kNow.
const UtcInstant kDefaultPoll = kNow - seconds(900);

// Collects the slugs of saved.apps in the container's iteration order, so a test can compare
// membership and order at once.
std::vector<std::string> slugs_of(const Saved& saved) {
  std::vector<std::string> slugs;
  for (const auto& [slug, values] : saved.apps) slugs.push_back(slug);
  return slugs;
}

// parse_saved rejects each of these texts, and load_saved falls back to an empty Saved and the
// default poll start. The cases cover blank text, a non-object top, wrong member types, duplicate
// top-level keys (even unrelated ones), trailing data, a numeric last_poll and a leading
// byte-order mark.
TEST(LoadSaved, BrokenStoresCountAsAbsent) {
  const char* absent[] = {
      "",
      "   ",
      "null",
      "[1, 2, 3]",
      R"({"apps":[]})",
      R"({"apps":null,"last_poll":"2026-12-12T17:00:00Z"})",
      R"({"apps":{"notes":[]},"apps":{"notes":[]}})",
      R"({"last_poll":null,"last_poll":null})",
      R"({"other":1,"other":2,"apps":{"notes":[]}})",
      R"({"apps":{"notes":[]}} x)",
      R"({"apps":{"notes":[]}}{})",
      R"({"apps":{"notes":{"id":"s1"}}})",
      R"({"apps":{"notes":[],"tasks":"x"}})",
      R"({"apps":{"notes":[]},"last_poll":1765561200})",
      R"({"apps":{"notes":[],})",
      "\xEF\xBB\xBF{}",
  };
  for (const char* text : absent) {
    EXPECT_FALSE(parse_saved(text).ok()) << text;
    const auto loaded = load_saved(std::string_view(text), kNow);
    EXPECT_EQ(loaded.saved, Saved{}) << text;
    EXPECT_EQ(loaded.last_poll, kDefaultPoll) << text;
  }
  // A missing file, given as nullopt, gets the same fallback as a broken one.
  const auto no_file = load_saved(std::nullopt, kNow);
  EXPECT_EQ(no_file.saved, Saved{});
  EXPECT_EQ(no_file.last_poll, kDefaultPoll);
}

// Only apps and last_poll are read and unknown members are skipped. Null or empty members equal
// the defaults, and an array holding apps and then last_poll is also accepted.
TEST(LoadSaved, ReadsTheTwoMembersAndSkipsOthers) {
  const struct {
    const char* text;
    Saved saved;
  } cases[] = {
      {"{}", Saved{}},
      {" \n{ }\t", Saved{}},
      {R"({"apps":{"notes":[1,{"a":2}]},"extra":{"x":[1,1]}})",
       Saved{{{"notes", {1, json{{"a", 2}}}}}, std::nullopt}},
      {R"({"last_poll":"yesterday"})", Saved{{}, "yesterday"}},
      {R"({"apps":{},"last_poll":null})", Saved{}},
      // A slug given twice keeps its later list; so do members inside schedule values.
      {R"({"apps":{"notes":[1],"notes":[2,3]}})", Saved{{{"notes", {2, 3}}}, std::nullopt}},
      {R"({"apps":{"notes":[{"id":"a","id":"b"}]}})",
       Saved{{{"notes", {json{{"id", "b"}}}}}, std::nullopt}},
      // The array form, which the shell never writes.
      {R"([{"notes":[1]},"2026-12-12T17:00:00Z"])",
       Saved{{{"notes", {1}}}, "2026-12-12T17:00:00Z"}},
      {"[]", Saved{}},
  };
  for (const auto& c : cases) {
    const auto loaded = load_saved(std::string_view(c.text), kNow);
    EXPECT_EQ(loaded.saved, c.saved) << c.text;
  }
}

// Only lower-case slugs survive: upper case, a space, an underscore, the empty key and the xn--
// prefix are dropped, while hyphens and digits are allowed. A null last_poll gives the default
// poll start.
TEST(LoadSaved, DropsKeysThatAreNotSlugs) {
  const auto loaded = load_saved(
      R"({"apps":{"Notes":[1],"xn--notes":[1],"no tes":[1],"no_tes":[1],"":[1],"notes":[1,2],)"
      R"("u-k3xt":[]},"last_poll":null})",
      kNow);
  EXPECT_EQ(slugs_of(loaded.saved), (std::vector<std::string>{"notes", "u-k3xt"}));
  EXPECT_EQ(loaded.saved.apps.at("notes"), (std::vector<json>{1, 2}));
  EXPECT_EQ(loaded.last_poll, kDefaultPoll);
}

// With 450 values, notes is cut to its first 400 in their original order (0 through 399), and the
// cap leaves the short tasks list as it is.
TEST(LoadSaved, KeepsTheFirstFourHundredValuesOfEachApp) {
  json many = json::array();
  for (int i = 0; i < 450; ++i) many.push_back(i);
  const std::string text = json{{"apps", {{"notes", many}, {"tasks", {1}}}}}.dump();
  const auto loaded = load_saved(text, kNow);
  const auto& notes = loaded.saved.apps.at("notes");
  ASSERT_EQ(notes.size(), 400u);
  EXPECT_EQ(notes.front(), 0);
  EXPECT_EQ(notes.back(), 399);
  EXPECT_EQ(loaded.saved.apps.at("tasks").size(), 1u);
}

// Anything at or before kNow minus 93600 seconds (26 hours) clamps to that bound, and anything
// after kNow clamps to kNow. Null or unparsable text gives the default. Offsets become UTC, and
// nanosecond fractions are kept inside the window.
TEST(LoadSaved, LastPollIsClampedToTheLastTwentySixHours) {
  const struct {
    json stored;
    UtcInstant last_poll;
  } cases[] = {
      {"2026-12-10T17:40:05Z", kNow - seconds(93600)},     // two days old
      {"2026-12-09T17:40:05Z", kNow - seconds(93600)},     // three days old
      {"0001-01-01T00:00:00Z", kNow - seconds(93600)},     // beyond any clock count
      {"2026-12-11T15:40:05.25Z", kNow - seconds(93600)},  // exactly 26 hours
      {"2026-12-11T15:40:05.249999999Z", kNow - seconds(93600)},
      {"2026-12-12T17:00:00.123456789Z", at("2026-12-12T17:00:00.123456789Z")},
      {"2026-12-12T19:00:00+02:00", at("2026-12-12T17:00:00Z")},
      {"2026-12-12T17:40:05.25Z", kNow},
      {"2026-12-12T17:40:05.250000001Z", kNow},  // in the future
      {"2027-01-01T00:00:00Z", kNow},
      {"9999-12-31T23:59:59Z", kNow},
      {nullptr, kDefaultPoll},
      {"2026-12-12 17:00:00", kDefaultPoll},
      {"", kDefaultPoll},
  };
  for (const auto& c : cases) {
    const std::string text = json{{"last_poll", c.stored}}.dump();
    const auto loaded = load_saved(text, kNow);
    EXPECT_EQ(loaded.last_poll, c.last_poll) << text;
    // The text stays as read; only the clock's start is clamped.
    const auto kept =
        c.stored.is_string() ? std::optional(c.stored.get<std::string>()) : std::nullopt;
    EXPECT_EQ(loaded.saved.last_poll, kept) << text;
  }
}

// Keys are sorted at every depth whatever their insertion order, apps comes before last_poll, and
// there is no white space. Non-ASCII is written as raw UTF-8, with only the quotes escaped.
TEST(ReminderStoreText, WritesAppsThenLastPollCompactAndSorted) {
  Saved saved;
  nlohmann::ordered_json schedule = {{"tz", "Europe/Berlin"},
                                     {"id", "s1"},
                                     {"payload", {{"title", "Caf\u00e9 \"time\""}, {"body", ""}}},
                                     {"late", true}};
  // Reparsing the ordered_json dump gives a plain json value, whose keys come out sorted, so the
  // insertion order above cannot decide the output.
  saved.apps["tasks"] = {json::parse(schedule.dump()), 7};
  saved.apps["notes"] = {};
  // Formatting drops the .999 fraction instead of rounding, so the stored text ends at :05.
  saved.last_poll = format_rfc3339_seconds(at("2026-12-12T17:40:05.999Z"));
  EXPECT_EQ(reminder_store_text(saved),
            R"({"apps":{"notes":[],"tasks":[{"id":"s1","late":true,)"
            R"("payload":{"body":"","title":"Caf)"
            "\xC3\xA9"
            R"( \"time\""},"tz":"Europe/Berlin"},7]},"last_poll":"2026-12-12T17:40:05Z"})");

  // An empty Saved still writes both members, with last_poll as null.
  EXPECT_EQ(reminder_store_text(Saved{}), R"({"apps":{},"last_poll":null})");
}

// Loading and then saving drops unknown members, sorts nested keys and turns the +02:00 time into
// whole-second UTC. Parsing the written text gives back exactly the value that was saved.
TEST(ReminderStoreText, ASaveDropsUnknownMembersAndReadsBackTheSame) {
  const auto loaded = load_saved(
      R"({"zzz":true,"last_poll":"2026-12-12T19:40:05.5+02:00","apps":{"notes":[{"b":1,"a":[]}]}})",
      kNow);
  Saved saved = loaded.saved;
  saved.last_poll = format_rfc3339_seconds(loaded.last_poll);
  const std::string text = reminder_store_text(saved);
  EXPECT_EQ(text, R"({"apps":{"notes":[{"a":[],"b":1}]},"last_poll":"2026-12-12T17:40:05Z"})");
  const auto again = parse_saved(text);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, saved);
}

class ReminderStoreFile : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so separate runs and tests do not
  // share files. Anything left over from an earlier run is removed first.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("corvella-reminders-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

TEST_F(ReminderStoreFile, FirstSaveCreatesTheFolderAndTheFile) {
  // reminder_paths only builds names; the folder does not exist yet, so reading gives no text
  // rather than failing.
  const auto paths = reminder_paths(folder_ / "data");
  EXPECT_EQ(paths.store_file, folder_ / "data" / "reminders.json");
  EXPECT_EQ(paths.icon_folder, folder_ / "data" / "reminder-icons");
  EXPECT_EQ(read_reminder_store(paths.store_file).text, std::nullopt);

  Saved saved;
  saved.apps["notes"] = {1};
  saved.last_poll = "2026-12-12T17:40:05Z";
  // The data folder does not exist yet, so this save must create it before writing the file.
  ASSERT_TRUE(write_state_file(paths.store_file, reminder_store_text(saved)).ok());
  const auto text = read_reminder_store(paths.store_file).text;
  ASSERT_TRUE(text.has_value());
  const auto loaded = load_saved(*text, kNow);
  EXPECT_EQ(loaded.saved, saved);
  EXPECT_EQ(loaded.last_poll, at("2026-12-12T17:40:05Z"));
}

// The cap counts bytes. A file of exactly kMaxReminderStoreBytes is read and parsed. One byte more
// gives no text and a notice, and the file is renamed aside with a too-large suffix.
TEST_F(ReminderStoreFile, AStoreLargerThanTheCapIsNotRead) {
  const auto store = reminder_paths(folder_).store_file;
  const std::string head = R"({"apps":{"notes":[1]},"last_poll":")";
  const std::string tail = R"(2026-12-12T17:40:05Z"})";
  // Valid JSON either way: white space pads it to the cap and one byte past it.
  const std::string fits =
      head + tail + std::string(kMaxReminderStoreBytes - head.size() - tail.size(), ' ');
  ASSERT_TRUE(write_state_file(store, fits).ok());
  ASSERT_TRUE(read_reminder_store(store).text.has_value());
  EXPECT_EQ(load_saved(*read_reminder_store(store).text, kNow).saved.apps.size(), 1u);
  ASSERT_TRUE(write_state_file(store, fits + " ").ok());
  const auto too_large = read_reminder_store(store);
  EXPECT_EQ(too_large.text, std::nullopt);
  // Kept aside, so that the empty store the shell goes on with does not replace it.
  ASSERT_TRUE(too_large.notice.has_value());
  EXPECT_FALSE(std::filesystem::exists(store));
  // Exactly one renamed copy must exist, and it must hold every byte of the oversized file.
  std::size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    if (entry.path().filename().string().starts_with("reminders.json.too-large-")) {
      EXPECT_EQ(entry.file_size(), fits.size() + 1);
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1u);
}

}  // namespace
}  // namespace corvella::core
