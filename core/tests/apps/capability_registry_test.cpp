/*
 * Tests the capability registry, a fixed table of 62 CapabilitySpec records, each with an id,
 * method and permission name lists, one PlatformEntry per shell platform, a declarable flag, a
 * store-sensitive flag, a tier and a version. find_capability looks a record up by exact id, and
 * platform_entry and platform_since read one platform's mode and starting version.
 * needs_user_activation checks a fixed list of capability/method pairs, and
 * capability_availability turns an app's device entries into a map of states. The tests pin the
 * table's order, its counts, selected rows verbatim, and the words that name each enum value.
 */
#include "apps/capability_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::core {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAreArray;

// Copies the name list into views so gmock's container matchers can compare it.
std::vector<std::string_view> names_of(const NameList& list) { return {list.begin(), list.end()}; }

template <class Keep>
std::vector<std::string> ids_where(Keep keep) {
  std::vector<std::string> ids;
  for (const CapabilitySpec& spec : capability_registry()) {
    if (keep(spec)) ids.emplace_back(spec.id);
  }
  return ids;
}

PlatformMode linux_mode(const CapabilitySpec& spec) {
  return platform_entry(spec, ShellPlatform::kLinux).mode;
}

// The pointer difference from the table's start is meaningful only because find_capability returns
// pointers into the registry's own storage, which is checked below.
std::size_t index_of(const CapabilitySpec* spec) {
  return static_cast<std::size_t>(spec - capability_registry().data());
}

// The order is part of what is tested; the index checks further down depend on it, e.g. "location"
// at 39 and "location.session" at 40.
TEST(CapabilityRegistryTest, HoldsTheSixtyTwoIdsInTheirFixedOrder) {
  const std::vector<std::string> expected = {"appWindow",
                                             "signIn",
                                             "secureStorage",
                                             "push",
                                             "reminders",
                                             "notify.local",
                                             "notify.ask",
                                             "badge",
                                             "backgroundRefresh",
                                             "serviceWorkers",
                                             "deepLinks",
                                             "openFiles",
                                             "shareInto",
                                             "biometricLock",
                                             "updates",
                                             "popups",
                                             "camera",
                                             "microphone",
                                             "filePicker",
                                             "download",
                                             "print",
                                             "share",
                                             "clipboard",
                                             "speechOut",
                                             "speechRecognition",
                                             "backgroundAudio",
                                             "fullscreen",
                                             "keepAwake",
                                             "haptics",
                                             "fileSystemAccess",
                                             "health",
                                             "motion",
                                             "orientation",
                                             "magnetometer",
                                             "proximity",
                                             "ambientLight",
                                             "barometer",
                                             "activity",
                                             "depthCapture",
                                             "location",
                                             "location.session",
                                             "ble",
                                             "bluetooth.classic",
                                             "wifi.current",
                                             "wifi.scan",
                                             "wifi.join",
                                             "localNetwork",
                                             "nfc",
                                             "uwb",
                                             "usb",
                                             "contacts",
                                             "contacts.read",
                                             "calendar",
                                             "ai.prompt",
                                             "ai.summarize",
                                             "ai.rewrite",
                                             "ai.proofread",
                                             "ai.describeImage",
                                             "ai.translate",
                                             "ai.detectLanguage",
                                             "ai.ocr",
                                             "ai.transcribe"};
  const auto ids = ids_where([](const CapabilitySpec&) { return true; });
  EXPECT_EQ(capability_registry().size(), 62u);
  EXPECT_THAT(ids, ElementsAreArray(expected));
  // A set of the same ids has the same size only if no id repeats.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

// 50 declarable records plus 12 of tier C give all 62, and the loop shows that a record is
// declarable exactly when its tier is not C.
TEST(CapabilityRegistryTest, CountsFollowFromTheTable) {
  EXPECT_EQ(ids_where([](const CapabilitySpec& s) { return s.declarable; }).size(), 50u);
  EXPECT_EQ(ids_where([](const CapabilitySpec& s) { return s.tier == CapabilityTier::kC; }).size(),
            12u);
  for (const CapabilitySpec& spec : capability_registry()) {
    SCOPED_TRACE(spec.id);
    EXPECT_EQ(spec.declarable, spec.tier != CapabilityTier::kC);
    EXPECT_EQ(spec.version, 1u);
  }
}

// The Linux mode splits the 50 declarable records into 8 web, 18 native and 24 absent.
TEST(CapabilityRegistryTest, LinuxColumnSplitsTheDeclarableRecords) {
  const auto web = ids_where(
      [](const CapabilitySpec& s) { return s.declarable && linux_mode(s) == PlatformMode::kWeb; });
  const auto native = ids_where([](const CapabilitySpec& s) {
    return s.declarable && linux_mode(s) == PlatformMode::kNative;
  });
  // Absent means is_provided is false, which covers both "no" and "later".
  const auto absent = ids_where(
      [](const CapabilitySpec& s) { return s.declarable && !is_provided(linux_mode(s)); });
  EXPECT_THAT(web, ElementsAre("camera", "microphone", "filePicker", "print", "clipboard",
                               "speechOut", "backgroundAudio", "location"));
  EXPECT_EQ(native.size(), 18u);
  EXPECT_THAT(absent, UnorderedElementsAreArray({"activity",          "ai.describeImage",
                                                 "ai.detectLanguage", "ai.ocr",
                                                 "ai.prompt",         "ai.proofread",
                                                 "ai.rewrite",        "ai.summarize",
                                                 "ai.transcribe",     "ai.translate",
                                                 "barometer",         "bluetooth.classic",
                                                 "contacts",          "contacts.read",
                                                 "depthCapture",      "fileSystemAccess",
                                                 "haptics",           "health",
                                                 "location.session",  "nfc",
                                                 "proximity",         "share",
                                                 "speechRecognition", "uwb"}));
}

// A since string exists exactly for the platforms that provide the capability, and platform_since
// parses every one of them.
TEST(CapabilityRegistryTest, SinceIsSetExactlyForProvidingPlatformsAndAlwaysParses) {
  for (const CapabilitySpec& spec : capability_registry()) {
    for (const PlatformEntry& entry : spec.platforms) {
      SCOPED_TRACE(std::string(spec.id) + " " + std::string(platform_mode_word(entry.mode)));
      EXPECT_EQ(entry.since.empty(), !is_provided(entry.mode));
      EXPECT_EQ(platform_since(entry).has_value(), is_provided(entry.mode));
    }
  }
}

// At shell version 0.3.4 a record is reachable when it is declarable and its Linux since is not
// above the running version. notify.ask starts at 0.1.0 on every platform, while every other
// declarable record is either not provided on Linux or starts later.
TEST(CapabilityRegistryTest, OnlyNotifyAskReachesLinuxAtTheBuiltInVersion) {
  const ShellVersion running{0, 3, 4};
  const auto reachable = ids_where([&](const CapabilitySpec& s) {
    const auto since = platform_since(platform_entry(s, ShellPlatform::kLinux));
    return s.declarable && since && !(running < *since);
  });
  EXPECT_THAT(reachable, ElementsAre("notify.ask"));
}

// One expected table row. The platforms follow the ShellPlatform order: ios, android, macos,
// windows, linux.
struct RowCase {
  std::string_view id;
  std::vector<std::string_view> methods;
  std::vector<std::string_view> permissions;
  std::vector<PlatformEntry> platforms;
  bool declarable;
  bool store_sensitive;
  CapabilityTier tier;
};

// Shorthand entries for the rows: a mode and its since string. Modes that do not provide the
// capability carry an empty since.
constexpr PlatformEntry kN{PlatformMode::kNative, "1.0.0"};
constexpr PlatformEntry kN010{PlatformMode::kNative, "0.1.0"};
constexpr PlatformEntry kW{PlatformMode::kWeb, "1.0.0"};
constexpr PlatformEntry kNo{PlatformMode::kNo, ""};
constexpr PlatformEntry kLater{PlatformMode::kLater, ""};

TEST(CapabilityRegistryTest, RecordsMatchTheirRowsVerbatim) {
  // push is not declarable and has tier C, yet it still carries native entries on four platforms,
  // so platform data is kept for records that apps cannot declare.
  const std::vector<RowCase> rows = {
      {"push", {}, {"notifications"}, {kN, kN, kN, kN, kNo}, false, false, CapabilityTier::kC},
      {"notify.ask",
       {"state", "ask", "changed"},
       {},
       {kN010, kN010, kN010, kN010, kN010},
       true,
       false,
       CapabilityTier::kB},
      {"serviceWorkers", {}, {}, {kNo, kW, kW, kW, kW}, false, false, CapabilityTier::kC},
      {"camera", {}, {"camera"}, {kW, kW, kW, kW, kW}, true, true, CapabilityTier::kA},
      {"filePicker", {}, {}, {kW, kN, kW, kW, kW}, true, false, CapabilityTier::kA},
      {"print", {"print"}, {}, {kN, kN010, kN, kW, kW}, true, false, CapabilityTier::kB},
      {"backgroundAudio", {"set"}, {}, {kN010, kN010, kW, kW, kW}, true, false, CapabilityTier::kB},
      {"haptics",
       {"impact", "notify", "vibrate", "pattern", "cancel"},
       {},
       {kN, kN010, kN, kNo, kNo},
       true,
       false,
       CapabilityTier::kB},
      {"health",
       {"availability", "read", "write"},
       {"health.read", "health.write"},
       {kN, kN, kNo, kNo, kNo},
       true,
       true,
       CapabilityTier::kD},
      {"depthCapture",
       {"availability", "capture"},
       {"camera"},
       {kN, kN, kNo, kLater, kNo},
       true,
       true,
       CapabilityTier::kD},
      {"ble",
       {"scan", "connect", "read", "write", "subscribe", "disconnect"},
       {"bluetooth"},
       {kN, kN, kN, kN, kN},
       true,
       true,
       CapabilityTier::kD},
      {"bluetooth.classic",
       {"scan", "connect"},
       {"bluetooth"},
       {kNo, kN, kLater, kLater, kLater},
       true,
       true,
       CapabilityTier::kD},
      {"wifi.scan",
       {"scan"},
       {"location", "nearbyWifi"},
       {kNo, kN, kN, kN, kN},
       true,
       true,
       CapabilityTier::kD},
      {"uwb", {"range"}, {}, {kLater, kLater, kNo, kNo, kNo}, true, false, CapabilityTier::kD},
      {"usb",
       {"list", "open", "transfer"},
       {},
       {kNo, kLater, kN, kN, kN},
       true,
       true,
       CapabilityTier::kD},
      {"contacts", {"pick"}, {}, {kN, kN, kN, kNo, kNo}, true, true, CapabilityTier::kB},
      {"ai.ocr",
       {"availability", "ocr"},
       {},
       {kN, kN, kN, kN, kNo},
       true,
       false,
       CapabilityTier::kD},
      {"ai.transcribe",
       {"availability", "transcribe"},
       {"microphone", "speech"},
       {kN, kN, kN, kN, kNo},
       true,
       true,
       CapabilityTier::kD},
  };
  for (const RowCase& row : rows) {
    SCOPED_TRACE(row.id);
    const CapabilitySpec* spec = find_capability(row.id);
    ASSERT_NE(spec, nullptr);
    EXPECT_THAT(names_of(spec->methods), ElementsAreArray(row.methods));
    EXPECT_THAT(names_of(spec->permissions), ElementsAreArray(row.permissions));
    // The sizes are checked before indexing so the loop below never reads out of range.
    ASSERT_EQ(row.platforms.size(), spec->platforms.size());
    for (std::size_t i = 0; i < row.platforms.size(); ++i) {
      EXPECT_EQ(spec->platforms[i].mode, row.platforms[i].mode) << "platform " << i;
      EXPECT_EQ(spec->platforms[i].since, row.platforms[i].since) << "platform " << i;
    }
    EXPECT_EQ(spec->declarable, row.declarable);
    EXPECT_EQ(spec->storeSensitive, row.store_sensitive);
    EXPECT_EQ(spec->tier, row.tier);
  }
}

TEST(CapabilityRegistryTest, FindCapabilityComparesWholeIdsByteForByte) {
  using namespace std::string_view_literals;
  // find_capability matches neither case variants, padding, a trailing NUL, prefixes, longer ids
  // nor the "device:" prefix that app device entries carry.
  const std::vector<std::string_view> misses = {
      "Camera", " camera",     "camera ",      "", "camera\0"sv, "CAMERA", "camer", "cameras",
      "notify", "notify.ask.", "device:camera"};
  for (std::string_view id : misses) {
    EXPECT_EQ(find_capability(id), nullptr) << '"' << id << '"';
  }
  // "location" and "location.session" sit side by side, and neither lookup matches the other as a
  // prefix.
  EXPECT_EQ(index_of(find_capability("location.session")), 40u);
  EXPECT_EQ(index_of(find_capability("location")), 39u);
  EXPECT_EQ(index_of(find_capability("appWindow")), 0u);
  EXPECT_EQ(index_of(find_capability("ai.transcribe")), 61u);
  // Every id leads back to its own record, so lookups return pointers into the registry itself.
  for (const CapabilitySpec& spec : capability_registry()) {
    EXPECT_EQ(find_capability(std::string(spec.id)), &spec) << spec.id;
  }
}

TEST(CapabilityRegistryTest, UserActivationPairsAreExact) {
  struct Case {
    std::string_view capability;
    std::string_view method;
    bool expected;
  };
  // Pairs must match exactly and case-sensitively. For example, fullscreen exit needs no
  // activation, and contacts.read does not inherit the pick method of contacts.
  const std::vector<Case> cases = {
      {"share", "share", true},
      {"print", "print", true},
      {"contacts", "pick", true},
      {"fullscreen", "enter", true},
      {"fullscreen", "lockOrientation", true},
      {"nfc", "read", true},
      {"nfc", "write", true},
      {"fullscreen", "exit", false},
      {"share", "Share", false},
      {"nfc", "scan", false},
      {"share ", "share", false},
      {"print", "share", false},
      {"", "", false},
      {"contacts.read", "pick", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_user_activation(c.capability, c.method), c.expected)
        << c.capability << "/" << c.method;
  }
  // Exactly seven pairs exist, one for each true case above.
  EXPECT_EQ(user_activation_pairs().size(), 7u);
}

// Each pair's method appears in its capability's method list, so none of the pairs can name a
// method the registry lacks.
TEST(CapabilityRegistryTest, EveryUserActivationPairNamesARegistryMethod) {
  for (const UserActivationPair& pair : user_activation_pairs()) {
    const CapabilitySpec* spec = find_capability(pair.capability);
    ASSERT_NE(spec, nullptr) << pair.capability;
    EXPECT_TRUE(spec->methods.contains(pair.method)) << pair.capability << "/" << pair.method;
  }
}

TEST(CapabilityRegistryTest, AvailabilityKnowsOnlyAListedNotifyAsk) {
  struct Case {
    std::vector<std::string> entries;
    bool notify_ask_ready;
  };
  // Only the exact entry "device:notify.ask" marks notify.ask as ready, and repeats give a single
  // map entry. Other entries such as "device:camera" add nothing. There is no trimming and no case
  // folding.
  const std::vector<Case> cases = {
      {{"device:notify.ask", "device:camera"}, true},
      {{"device:camera", "device:notify.ask", "device:notify.ask"}, true},
      {{"device:camera"}, false},
      {{"notify.ask"}, false},
      {{"device:notify.ask "}, false},
      {{" device:notify.ask"}, false},
      {{"Device:notify.ask"}, false},
      {{"device:Notify.ask"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.entries));
    const AvailabilityMap map = capability_availability(c.entries);
    if (c.notify_ask_ready) {
      EXPECT_THAT(map, ElementsAre(Pair("notify.ask", CapabilityState::kReady)));
    } else {
      EXPECT_THAT(map, IsEmpty());
    }
  }
}

// Each enumeration's values run from 0 in the order listed, and the first value past the end gives
// an empty word.
TEST(CapabilityRegistryTest, WordsFollowTheirNumbers) {
  const std::vector<std::string_view> states = {"ready",
                                                "needs_permission",
                                                "download",
                                                "denied",
                                                "unsupported_device",
                                                "unsupported_platform",
                                                "refused_by_store",
                                                "disabled"};
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(capability_state_word(static_cast<CapabilityState>(i)), states[i]);
  }
  EXPECT_EQ(capability_state_word(static_cast<CapabilityState>(8)), "");

  const std::vector<std::string_view> modes = {"web", "native", "no", "later"};
  for (std::size_t i = 0; i < modes.size(); ++i) {
    EXPECT_EQ(platform_mode_word(static_cast<PlatformMode>(i)), modes[i]);
  }
  EXPECT_EQ(platform_mode_word(static_cast<PlatformMode>(4)), "");

  EXPECT_EQ(capability_tier_word(CapabilityTier::kA), "A");
  EXPECT_EQ(capability_tier_word(CapabilityTier::kD), "D");

  const std::vector<std::string_view> platforms = {"ios", "android", "macos", "windows", "linux"};
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    EXPECT_EQ(shell_platform_word(static_cast<ShellPlatform>(i)), platforms[i]);
  }
  EXPECT_EQ(shell_platform_word(static_cast<ShellPlatform>(5)), "");
  EXPECT_EQ(store_channel_word(StoreChannel::kAppstore), "appstore");
  EXPECT_EQ(store_channel_word(StoreChannel::kPlay), "play");
  EXPECT_EQ(store_channel_word(StoreChannel::kDirect), "direct");
  EXPECT_EQ(store_channel_word(static_cast<StoreChannel>(3)), "");
}

// Indexes 0 to 4 map to platforms and 5 maps to none. An out-of-range platform gets a "no" entry
// with no since version, so it offers no capability.
TEST(CapabilityRegistryTest, PlatformOutsideTheEnumerationOffersNothing) {
  EXPECT_EQ(shell_platform_from_index(4), ShellPlatform::kLinux);
  EXPECT_EQ(shell_platform_from_index(5), std::nullopt);
  const CapabilitySpec& notify_ask = *find_capability("notify.ask");
  const PlatformEntry entry = platform_entry(notify_ask, static_cast<ShellPlatform>(5));
  EXPECT_EQ(entry.mode, PlatformMode::kNo);
  EXPECT_EQ(platform_since(entry), std::nullopt);
}

}  // namespace
}  // namespace corvella::core
