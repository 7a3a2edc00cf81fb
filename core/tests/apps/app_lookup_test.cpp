/*
 * Tests find_app, which turns a checked slug into an AppRecord from three sources: the stored
 * user-made apps, a parsed catalogue document, and a built-in App Builder record that depends on
 * the store channel and platform in the gate. Each call takes the gate, a pointer to the user-app
 * map (null when its lock is poisoned), the catalogue (null when absent or unreadable) and the
 * slug. The tests fix the order of precedence: stored user apps first, then the first matching
 * catalogue entry, then a minimal record for "u-" slugs when a catalogue is present.
 * find_catalog_entry and builtin_app_record are also tested on their own.
 */
#include "apps/app_lookup.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

using json = nlohmann::json;

// Records a test failure for text that is not a valid slug, then falls back to the slug "x" so the
// test keeps running instead of dereferencing an empty optional.
AppSlug slug(std::string_view text) {
  auto parsed = parse_app_slug(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(*parse_app_slug("x"));
}

// Builds a stored app with one device entry and a null presentation, so its presentation comes
// entirely from the defaults.
StoredUserApp user_app(std::string slug_text, std::string name) {
  return StoredUserApp{.slug = std::move(slug_text),
                       .name = std::move(name),
                       .category = "app",
                       .theme_colour = "",
                       .device = {"device:notify.ask"},
                       .presentation = nullptr};
}

// Each entry is a deliberate case: a duplicate slug, a non-object, a numeric slug, a numeric name,
// a listed "u-" slug and a web-installable entry; the tests below exercise each one.
const std::string kCatalog = json{{"entries",
                                   {{{"slug", "notes"}, {"name", "Notes"}},
                                    {{"slug", "notes"}, {"name", "Second Notes"}},
                                    "junk",
                                    {{"slug", 5}, {"name", "Number"}},
                                    {{"slug", "broken"}, {"name", 5}},
                                    {{"slug", "u-4bc9"}, {"name", "Listed user app"}},
                                    {{"slug", "calc"}, {"name", "Calc"}, {"installable", "web"}}}}}
                                 .dump();
// Read once and shared by every test; get() yields the document pointer that find_app takes.
const auto kCatalogDocument = CatalogDocument::read(kCatalog);

// The default gate never yields App Builder; kPlayAndroid is the only gate here that does.
constexpr AppLookupGate kDesktop{};
constexpr AppLookupGate kPlayAndroid{.store_channel = StoreChannel::kPlay,
                                     .platform = ShellPlatform::kAndroid};

TEST(AppLookupTest, CatalogueEntries) {
  const UserAppMap none;
  const auto notes = find_app(kDesktop, &none, kCatalogDocument.get(), slug("notes"));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->name, "Notes");  // the first of two entries wins
  const auto calc = find_app(kDesktop, &none, kCatalogDocument.get(), slug("calc"));
  ASSERT_TRUE(calc);
  EXPECT_TRUE(calc->web);
  // An entry that does not read is no app, and a slug the catalogue lacks is none either.
  EXPECT_FALSE(find_app(kDesktop, &none, kCatalogDocument.get(), slug("broken")));
  EXPECT_FALSE(find_app(kDesktop, &none, kCatalogDocument.get(), slug("missing")));
  // Without a catalogue, a slug that is not user-made has no other source.
  EXPECT_FALSE(find_app(kDesktop, &none, nullptr, slug("notes")));
  // The user-app lock only matters to "u-" slugs.
  EXPECT_TRUE(find_app(kDesktop, nullptr, kCatalogDocument.get(), slug("notes")));
}

TEST(AppLookupTest, UnusableCatalogueGivesNothing) {
  const UserAppMap none;
  // Every body is unusable: empty, not JSON, an array root, entries not an array, no entries key,
  // or text after valid JSON. "u-4bc9x" is user-made and absent from the empty map, so a usable
  // catalogue would still give a minimal record; getting nothing shows that each body reads as no
  // catalogue at all.
  for (const std::string body :
       {"", "not json", "[]", "{\"entries\":{}}", "{\"other\":[]}", "{\"entries\":[]} trailing"}) {
    EXPECT_FALSE(find_app(kDesktop, &none, CatalogDocument::read(body).get(), slug("u-4bc9x")))
        << body;
  }
}

TEST(AppLookupTest, UserMadeApps) {
  UserAppMap apps;
  apps.emplace("u-4bc9", user_app("u-4bc9", "Mine"));
  // Held among the user apps: found without a catalogue, ahead of a catalogue entry.
  const auto mine = find_app(kDesktop, &apps, nullptr, slug("u-4bc9"));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->name, "Mine");
  EXPECT_EQ(mine->device, std::vector<std::string>{"device:notify.ask"});
  EXPECT_FALSE(mine->web);
  // The catalogue lists "u-4bc9" as "Listed user app", but the stored map still wins.
  EXPECT_EQ(find_app(kDesktop, &apps, kCatalogDocument.get(), slug("u-4bc9"))->name, "Mine");

  // Held nowhere: the catalogue entry, else a minimal record, but only with a catalogue.
  const UserAppMap none;
  EXPECT_EQ(find_app(kDesktop, &none, kCatalogDocument.get(), slug("u-4bc9"))->name,
            "Listed user app");
  // "u-zz22" is neither stored nor listed, so the record is built from the slug alone: the slug
  // becomes the name, there are no device entries, and the default app presentation applies.
  const auto minimal = find_app(kDesktop, &none, kCatalogDocument.get(), slug("u-zz22"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->name, "u-zz22");
  EXPECT_TRUE(minimal->device.empty());
  EXPECT_EQ(minimal->presentation, default_presentation(PresentationKind::kApp, "", false));
  EXPECT_FALSE(find_app(kDesktop, &none, nullptr, slug("u-zz22")));

  // A poisoned user-app lock leaves user-made apps unknown, even those the catalogue lists.
  EXPECT_FALSE(find_app(kDesktop, nullptr, kCatalogDocument.get(), slug("u-4bc9")));
}

// A stored app goes through the same presentation parsing as a catalogue entry. The stated tool
// kind is kept, the explicit empty menu removes the tool rows, the game category forces full
// screen, and the dark splash equals the theme colour instead of being darkened.
TEST(AppLookupTest, StoredUserAppReadsThroughTheCatalogueReader) {
  UserAppMap apps;
  StoredUserApp game = user_app("u-game1", "Game");
  game.category = "game";
  game.theme_colour = "#ffffff";
  game.presentation = {{"kind", "tool"}, {"menu", json::array()}};
  apps.emplace(game.slug, game);
  const auto record = find_app(kDesktop, &apps, nullptr, slug("u-game1"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->presentation.kind, PresentationKind::kTool);
  EXPECT_TRUE(record->presentation.menu.empty());
  EXPECT_TRUE(record->presentation.fullscreen);
  EXPECT_EQ(record->presentation.splash_dark, "#ffffff");
}

// Even when the catalogue lists it, "app-builder" resolves only under Play on Android, and there
// it needs no catalogue.
TEST(AppLookupTest, AppBuilderOnlyInThePlayBuildOnAndroid) {
  const UserAppMap none;
  const auto listed = CatalogDocument::read(
      json{{"entries", {{{"slug", "app-builder"}, {"name", "Listed"}}}}}.dump());
  // The listed entry is ignored: the slug is never resolved from the catalogue.
  EXPECT_FALSE(find_app(kDesktop, &none, listed.get(), slug("app-builder")));
  // Play on Linux also gives nothing, so both the channel and the platform must match.
  EXPECT_FALSE(find_app({.store_channel = StoreChannel::kPlay, .platform = ShellPlatform::kLinux},
                        &none, listed.get(), slug("app-builder")));
  const auto builder = find_app(kPlayAndroid, &none, nullptr, slug("app-builder"));
  ASSERT_TRUE(builder);
  EXPECT_EQ(*builder, app_builder_record());
  EXPECT_EQ(builder->name, "App Builder");
  EXPECT_TRUE(builder->device.empty());
}

// The first matching object wins. Non-object items such as "x" are skipped, and a root that is not
// an array gives null.
TEST(AppLookupTest, FindCatalogEntry) {
  const json entries = json::array({"x", {{"slug", "a"}, {"n", 1}}, {{"slug", "a"}, {"n", 2}}});
  const json* found = find_catalog_entry(entries, "a");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->at("n"), 1);
  EXPECT_EQ(find_catalog_entry(entries, "b"), nullptr);
  EXPECT_EQ(find_catalog_entry(json::object(), "a"), nullptr);
}

// Per the test's name, only user-made slugs get a record, named after the slug just like
// find_app's minimal record.
TEST(AppLookupTest, BuiltinRecordOnlyForUserSlugs) {
  EXPECT_FALSE(builtin_app_record(false, slug("notes")));
  ASSERT_TRUE(builtin_app_record(true, slug("u-ab")));
  EXPECT_EQ(builtin_app_record(true, slug("u-ab"))->name, "u-ab");
}

}  // namespace
}  // namespace corvella::core
