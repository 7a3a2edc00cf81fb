/*
 * Checks the decoding of a JSON list of user apps into a map of StoredUserApp keyed by slug, and
 * the conversion back to a catalogue entry. Decoding is all or nothing: a shape error in any item,
 * even one past those kept, fails the list with a message naming the item index and field. Items
 * that decode but break a content rule are dropped or cleaned instead: only the first 200 count,
 * slugs must be user slugs, later duplicates replace earlier ones, and each member is normalised.
 */
#include "apps/user_apps.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

using json = nlohmann::json;

// A minimal item that passes every rule, so each test changes only the member it is about.
json item(std::string slug, std::string name = "App") {
  return {{"slug", slug}, {"name", name}, {"category", "app"}, {"themeColor", "#112233"}};
}

// On failure this records the decoder's message and returns an empty map, so the calling test
// keeps running.
UserAppMap build(const json& apps) {
  auto built = user_apps_from_arg(apps);
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  return built.ok() ? built.value() : UserAppMap{};
}

TEST(UserAppsTest, DecodingFailuresFailTheWholeList) {
  struct Case {
    json apps;
    std::string reason;
  };
  json no_colour = item("u-ab");
  no_colour.erase("themeColor");
  json bad_device = item("u-ab");
  bad_device["device"] = {"device:camera", 5};
  json device_text = item("u-ab");
  device_text["device"] = "device:camera";
  json numeric_name = item("u-ab");
  numeric_name["name"] = 5;
  const Case cases[] = {
      {json::object(), "expected an array of apps"},
      {nullptr, "expected an array of apps"},
      {{item("u-ab"), no_colour}, "item 1: themeColor: missing field"},
      {{bad_device}, "item 0: device: expected an array of strings"},
      {{device_text}, "item 0: device: expected an array of strings"},
      {{numeric_name}, "item 0: name: expected a string"},
      {{json::array({"u-ab", "App", "app", "#112233"})}, "item 0: expected an object"},
  };
  for (const Case& c : cases) {
    auto result = user_apps_from_arg(c.apps);
    ASSERT_FALSE(result.ok()) << c.apps;
    EXPECT_EQ(result.error(), c.reason);
  }
  // Items past the 200 looked at are still decoded.
  json many = json::array();
  // The bad item sits at index 210, past the 200 that are kept, yet it still fails the whole list.
  for (int i = 0; i < 210; ++i) many.push_back(item("u-ab"));
  many.push_back(no_colour);
  EXPECT_FALSE(user_apps_from_arg(many).ok());
}

TEST(UserAppsTest, OptionalMembersAndUnknownOnes) {
  json given = item("u-ab");
  // A null device reads as no devices, the unknown member is ignored, and a missing presentation
  // stays null.
  given["device"] = nullptr;
  given["extra"] = {1, 2};
  const auto read = read_user_apps_arg(json::array({given}));
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read.value()[0].device.empty());
  EXPECT_TRUE(read.value()[0].presentation.is_null());
}

TEST(UserAppsTest, OnlyTheFirstTwoHundredItemsAreLookedAt) {
  json many = json::array();
  for (int i = 0; i < 250; ++i) many.push_back(item("u-a" + std::to_string(i)));
  EXPECT_EQ(build(many).size(), 200u);

  json late = json::array();
  // The first 200 slugs lack the u- prefix and are dropped. The valid item at index 200 lies past
  // the window, so nothing is stored.
  for (int i = 0; i < 200; ++i) late.push_back(item("a" + std::to_string(i)));
  late.push_back(item("u-valid"));
  EXPECT_TRUE(build(late).empty());
  EXPECT_TRUE(build(json::array()).empty());
}

TEST(UserAppsTest, SlugsMustBeUserSlugs) {
  // Kept are u-ok and u-xn--a. Dropped are notes with no prefix, upper-case U-AB, u- with nothing
  // after it, u-a b with a space, and xn--u-ab, which does not start with u-.
  const UserAppMap apps = build({item("u-ok"), item("notes"), item("U-AB"), item("u-"),
                                 item("u-xn--a"), item("u-a b"), item("xn--u-ab")});
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_TRUE(apps.contains("u-ok"));
  EXPECT_TRUE(apps.contains("u-xn--a"));
}

TEST(UserAppsTest, LaterItemReplacesEarlierOne) {
  json second = item("u-ab", "Second");
  // The colour is stored lower-cased, so #ABCDEF comes back as #abcdef.
  second["themeColor"] = "#ABCDEF";
  second["device"] = {"device:camera"};
  const UserAppMap apps = build({item("u-ab", "First"), second});
  ASSERT_EQ(apps.size(), 1u);
  const StoredUserApp& app = apps.at("u-ab");
  EXPECT_EQ(app.name, "Second");
  EXPECT_EQ(app.theme_colour, "#abcdef");
  EXPECT_EQ(app.device, std::vector<std::string>{"device:camera"});
}

TEST(UserAppsTest, CleaningOfNameCategoryAndColour) {
  struct Case {
    std::string name, category, colour;
    std::string stored_name, stored_category, stored_colour;
  };
  // The name is trimmed and loses its invisible and control characters. A category other than
  // exactly game falls back to app. A colour that is not # followed by six hex digits is stored
  // empty.
  const Case cases[] = {
      {"  My\u200B App\x01 ", "game", "#A1B2C3", "My App", "game", "#a1b2c3"},
      {"\u202E", "Game", "#abc", "", "app", ""},
      {"X", "", "#a1b2c3d4", "X", "app", ""},
      {"X", "games", "a1b2c3", "X", "app", ""},
      {"X", "game ", "#a1b2cg", "X", "app", ""},
  };
  for (const Case& c : cases) {
    json given = item("u-ab", c.name);
    given["category"] = c.category;
    given["themeColor"] = c.colour;
    const UserAppMap apps = build(json::array({given}));
    ASSERT_EQ(apps.size(), 1u);
    const StoredUserApp& app = apps.at("u-ab");
    EXPECT_EQ(app.name, c.stored_name) << c.name;
    EXPECT_EQ(app.category, c.stored_category) << c.category;
    EXPECT_EQ(app.theme_colour, c.stored_colour) << c.colour;
  }
}

TEST(UserAppsTest, DeviceEntries) {
  json given = item("u-ab");
  // The expected result keeps first-seen order. The repeat, the unknown name, the entry without
  // the device: prefix, device:appWindow, the upper-case prefix and the empty name are all
  // dropped.
  given["device"] = {"device:notify.ask", "device:notify.ask", "device:nosuchthing",
                     "notify.ask",        "device:appWindow",  "Device:camera",
                     "device:",           "device:camera"};
  EXPECT_EQ(build(json::array({given})).at("u-ab").device,
            (std::vector<std::string>{"device:notify.ask", "device:camera"}));

  json late = item("u-ab");
  late["device"] = json::array();
  // Only the first 64 entries are looked at, so device:camera at index 64 is never reached.
  for (int i = 0; i < 64; ++i) late["device"].push_back("device:nosuchthing");
  late["device"].push_back("device:camera");
  EXPECT_TRUE(build(json::array({late})).at("u-ab").device.empty());
}

TEST(UserAppsTest, Presentation) {
  const auto stored = [](json presentation) {
    json given = item("u-ab");
    given["presentation"] = std::move(presentation);
    return build(json::array({given})).at("u-ab").presentation;
  };
  // Only JSON objects are kept; an array, a string or a number becomes null.
  EXPECT_TRUE(stored({1, 2}).is_null());
  EXPECT_TRUE(stored("tool").is_null());
  EXPECT_TRUE(stored(5).is_null());
  const json kind = {{"kind", "tool"}};
  EXPECT_EQ(stored(kind), kind);
  // {"p":"…"} is 8 bytes around the text.
  const json largest = {{"p", std::string(16384 - 8, 'x')}};
  EXPECT_EQ(stored(largest), largest);
  EXPECT_TRUE(stored({{"p", std::string(16384 - 7, 'x')}}).is_null());
  EXPECT_TRUE(stored({{"p", std::string(20000, 'x')}}).is_null());
}

TEST(UserAppsTest, StoredAppAsCatalogueEntry) {
  const StoredUserApp app{.slug = "u-ab",
                          .name = "Mine",
                          .category = "game",
                          .theme_colour = "#a1b2c3",
                          .device = {"device:camera"},
                          .presentation = nullptr};
  // The dump is sorted by key and adds installable set to standalone, which the stored app has no
  // field for.
  EXPECT_EQ(
      user_app_entry(app).dump(),
      "{\"category\":\"game\",\"device\":[\"device:camera\"],\"installable\":\"standalone\","
      "\"name\":\"Mine\",\"presentation\":null,\"slug\":\"u-ab\",\"themeColor\":\"#a1b2c3\"}");
}

}  // namespace
}  // namespace corvella::core
