/*
 * Tests parse_catalog_entry, which turns one catalogue JSON entry into an AppRecord holding a
 * name, a device list, a web flag and a Presentation, and tests the validators and word functions
 * behind it. The parse picks a kind from presentation.kind, the "installable" word and the "game"
 * category, fills in the defaults for that kind, and then lets each valid presentation member
 * replace its default while invalid members are ignored. Tabs and menu rows are filtered item by
 * item and then checked as a whole list. The helpers build entries, tabs and rows so that each
 * case changes only one member.
 */
#include "apps/app_record.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::core {
namespace {

using json = nlohmann::json;

// Fails the test when the entry is refused, then returns a default record so the expectations that
// follow still run.
AppRecord parse(const json& entry) {
  auto record = parse_catalog_entry(entry);
  EXPECT_TRUE(record.has_value()) << entry.dump();
  return record.value_or(AppRecord{});
}

// Puts the presentation into a base entry (by default only the name "A") and returns the parsed
// presentation. The second argument lets a case add a category, an installable word or a theme
// colour.
Presentation presentation_of(const json& presentation, json entry = {{"name", "A"}}) {
  entry["presentation"] = presentation;
  return parse(entry).presentation;
}

// A valid tab: a known icon, an id that passes is_menu_item_id and a short label, e.g. "Tab a" has
// 5 characters.
json tab(std::string id, std::string kind = "event") {
  return {{"id", id}, {"label", "Tab " + id}, {"icon", "home"}, {"kind", kind}};
}

// A valid menu row; rows need no icon.
json row(std::string id, std::string kind = "event") {
  return {{"id", id}, {"label", "Row " + id}, {"kind", kind}};
}

TEST(AppRecordTest, EntryWithOnlyANameHasThePlainDefaults) {
  const AppRecord record = parse({{"name", "Notes"}});
  EXPECT_EQ(record.name, "Notes");
  EXPECT_TRUE(record.device.empty());
  EXPECT_FALSE(record.web);
  const Presentation& p = record.presentation;
  EXPECT_EQ(p.kind, PresentationKind::kApp);
  EXPECT_EQ(p.chrome, WindowChrome::kRow);
  EXPECT_EQ(p.back, BackAction::kHistory);
  EXPECT_EQ(p.orientation, Orientation::kAny);
  EXPECT_EQ(p.splash, "#1b1840");
  EXPECT_EQ(p.splash_dark, "#1b1840");
  EXPECT_EQ(p.title, TitleStyle::kIconName);
  EXPECT_TRUE(p.tabs.empty());
  EXPECT_TRUE(p.menu.empty());
  EXPECT_TRUE(p.ad_banner);
  EXPECT_FALSE(p.fullscreen);
  EXPECT_FALSE(p.secure);
  EXPECT_FALSE(p.pause);
  // A default-constructed presentation is that of a plain app.
  EXPECT_EQ(p, Presentation{});
}

// Refused: an array, a bare string, a numeric name (even alongside "installable") and a missing
// name. An empty string name is still accepted.
TEST(AppRecordTest, OnlyAnObjectWithAStringNameGivesARecord) {
  EXPECT_FALSE(parse_catalog_entry(json::array({"name"})));
  EXPECT_FALSE(parse_catalog_entry(json("Notes")));
  EXPECT_FALSE(parse_catalog_entry({{"name", 5}, {"installable", "web"}}));
  EXPECT_FALSE(parse_catalog_entry({{"slug", "notes"}}));
  EXPECT_EQ(parse({{"name", ""}}).name, "");
  // The name is kept exactly as given.
  EXPECT_EQ(parse({{"name", "  Notes \u200B"}}).name, "  Notes \u200B");
}

TEST(AppRecordTest, DeviceKeepsEveryStringInOrder) {
  // Non-string items (3 and null) are dropped, while repeats and order are kept. A device value
  // that is not an array gives an empty list.
  EXPECT_EQ(parse({{"name", "A"}, {"device", {"device:camera", 3, "x", "device:camera", nullptr}}})
                .device,
            (std::vector<std::string>{"device:camera", "x", "device:camera"}));
  EXPECT_TRUE(parse({{"name", "A"}, {"device", "device:camera"}}).device.empty());
}

// installable "web" with no stated kind gives the tool defaults: bar chrome, close on back, and
// the four tool_rows.
TEST(AppRecordTest, WebAppIsAToolUnlessItsPresentationSaysOtherwise) {
  const AppRecord tool = parse({{"name", "Calc"}, {"installable", "web"}});
  EXPECT_TRUE(tool.web);
  EXPECT_EQ(tool.presentation.kind, PresentationKind::kTool);
  EXPECT_EQ(tool.presentation.chrome, WindowChrome::kBar);
  EXPECT_EQ(tool.presentation.back, BackAction::kClose);
  EXPECT_EQ(tool.presentation.menu, tool_rows());
  ASSERT_EQ(tool.presentation.menu.size(), 4u);
  EXPECT_EQ(tool.presentation.menu[2].label, "About this tool");
  EXPECT_EQ(tool.presentation.menu[3].icon, "star");

  const AppRecord app =
      parse({{"name", "Calc"}, {"installable", "web"}, {"presentation", {{"kind", "app"}}}});
  EXPECT_TRUE(app.web);
  EXPECT_EQ(app.presentation.kind, PresentationKind::kApp);
  EXPECT_TRUE(app.presentation.menu.empty());

  // Only the exact word counts.
  EXPECT_FALSE(parse({{"name", "Calc"}, {"installable", "Web"}}).web);
}

TEST(AppRecordTest, GameCategoryAndGameKind) {
  // A stated app kind in the game category stays an app, but full screen is forced. Pause stays
  // off because it belongs to the game kind, and the given splashDark is ignored because games use
  // the splash colour for both.
  const Presentation game_app = presentation_of({{"kind", "app"}, {"splashDark", "#000000"}},
                                                {{"name", "G"}, {"category", "game"}});
  EXPECT_EQ(game_app.kind, PresentationKind::kApp);
  EXPECT_TRUE(game_app.fullscreen);
  EXPECT_FALSE(game_app.pause);
  EXPECT_EQ(game_app.splash_dark, game_app.splash);

  // With no stated kind, the game category alone gives the game kind, with pause and full screen
  // on.
  const Presentation game = parse({{"name", "G"}, {"category", "game"}}).presentation;
  EXPECT_EQ(game.kind, PresentationKind::kGame);
  EXPECT_TRUE(game.pause);
  EXPECT_TRUE(game.fullscreen);

  // A tool in the game category: tool chrome and rows, game colours and full screen.
  const Presentation game_tool =
      parse(
          {{"name", "G"}, {"category", "game"}, {"installable", "web"}, {"themeColor", "#FFFFFF"}})
          .presentation;
  EXPECT_EQ(game_tool.kind, PresentationKind::kTool);
  EXPECT_EQ(game_tool.chrome, WindowChrome::kBar);
  EXPECT_TRUE(game_tool.fullscreen);
  EXPECT_FALSE(game_tool.pause);
  EXPECT_EQ(game_tool.splash_dark, "#ffffff");
}

// Precedence of the kind rule: a valid stated kind wins over both installable and category. A
// wrong-case word ("Tool") or a non-string kind falls through to the other rules. A presentation
// that is not an object is ignored, and then installable "web" beats the game category. The
// category match is case-sensitive.
TEST(AppRecordTest, KindRuleOrder) {
  struct Case {
    json entry;
    PresentationKind kind;
  };
  const Case cases[] = {
      {{{"presentation", {{"kind", "game"}}}, {"installable", "web"}}, PresentationKind::kGame},
      {{{"presentation", {{"kind", "Tool"}}}, {"category", "game"}}, PresentationKind::kGame},
      {{{"presentation", {{"kind", 1}}}}, PresentationKind::kApp},
      {{{"presentation", "tool"}, {"installable", "web"}, {"category", "game"}},
       PresentationKind::kTool},
      {{{"category", "Game"}}, PresentationKind::kApp},
  };
  for (const Case& c : cases) {
    json entry = c.entry;
    entry["name"] = "A";
    EXPECT_EQ(parse(entry).presentation.kind, c.kind) << entry.dump();
  }
}

// The theme colour must be a six-digit hex colour and is lowercased. A short form or a non-string
// falls back to "#1b1840" for both colours. The dark colour is derived from the splash unless a
// valid splashDark is given, and an invalid splash such as "green" is ignored. In the last case
// the invalid splashDark "#12345" falls back to deriving from "#000000", which stays black.
TEST(AppRecordTest, SplashColours) {
  struct Case {
    json theme;
    json presentation;
    std::string splash;
    std::string dark;
  };
  const Case cases[] = {
      {"#FFFFFF", json::object(), "#ffffff", "#181818"},
      {"#292929", json::object(), "#292929", "#181818"},  // luminance exactly 41000
      {"#282828", json::object(), "#282828", "#282828"},  // 40000 stays
      {"#ff0000", json::object(), "#ff0000", "#500000"},
      {"#abc", json::object(), "#1b1840", "#1b1840"},
      {7, json::object(), "#1b1840", "#1b1840"},
      {"#ffffff", {{"splash", "#00FF00"}}, "#00ff00", "#002900"},
      {"#ffffff", {{"splash", "green"}}, "#ffffff", "#181818"},
      {"#ffffff", {{"splashDark", "#0A0B0C"}}, "#ffffff", "#0a0b0c"},
      {"#ffffff", {{"splash", "#000000"}, {"splashDark", "#12345"}}, "#000000", "#000000"},
  };
  for (const Case& c : cases) {
    const Presentation p =
        presentation_of(c.presentation, {{"name", "A"}, {"themeColor", c.theme}});
    EXPECT_EQ(p.splash, c.splash) << c.theme << c.presentation;
    EXPECT_EQ(p.splash_dark, c.dark) << c.theme << c.presentation;
  }
}

// Compared with the table above, "#ff" darkens like "#ff0000" and "#ffzzff" like "#ff00ff". Text
// that is not a colour, and the empty string, come back unchanged.
TEST(AppRecordTest, SplashColourReadsMissingOrBadPairsAsZero) {
  EXPECT_EQ(splash_colour("#ffffff"), "#181818");
  EXPECT_EQ(splash_colour("#ff"), "#500000");
  EXPECT_EQ(splash_colour("#ffzzff"), "#3a003a");
  EXPECT_EQ(splash_colour("plain"), "plain");
  EXPECT_EQ(splash_colour(""), "");
}

// "none" is honoured only for a tool or when the presentation has a kind member, even an invalid
// one such as 42. Otherwise the default row chrome stays. Chrome words are case-sensitive.
TEST(AppRecordTest, ChromeNoneNeedsAToolOrAStatedKind) {
  EXPECT_EQ(presentation_of({{"chrome", "none"}}).chrome, WindowChrome::kRow);
  EXPECT_EQ(presentation_of({{"chrome", "none"}, {"kind", 42}}).chrome, WindowChrome::kNone);
  EXPECT_EQ(presentation_of({{"chrome", "none"}}, {{"name", "T"}, {"installable", "web"}}).chrome,
            WindowChrome::kNone);
  EXPECT_EQ(presentation_of({{"chrome", "bar"}}).chrome, WindowChrome::kBar);
  EXPECT_EQ(presentation_of({{"chrome", "BAR"}}).chrome, WindowChrome::kRow);
}

TEST(AppRecordTest, PlainMembersReplaceOnlyWhenValid) {
  const Presentation p = presentation_of({{"back", "close"},
                                          {"orientation", "landscape"},
                                          {"pause", true},
                                          {"adBanner", false},
                                          {"fullscreen", true},
                                          {"secure", true},
                                          {"title", "none"}});
  EXPECT_EQ(p.back, BackAction::kClose);
  EXPECT_EQ(p.orientation, Orientation::kLandscape);
  EXPECT_FALSE(p.pause);  // pause is for games only
  EXPECT_FALSE(p.ad_banner);
  EXPECT_TRUE(p.fullscreen);
  EXPECT_TRUE(p.secure);
  EXPECT_EQ(p.title, TitleStyle::kNone);

  // Each value is invalid: "up" is not a back action, "Portrait" has the wrong case, 0 and "true"
  // are not booleans, and "icon" is not a title style. So every default survives.
  const Presentation wrong = presentation_of({{"back", "up"},
                                              {"orientation", "Portrait"},
                                              {"adBanner", 0},
                                              {"secure", "true"},
                                              {"title", "icon"}});
  EXPECT_EQ(wrong, Presentation{});

  // The game default of pause on can be switched off explicitly.
  const Presentation game =
      presentation_of({{"pause", false}}, {{"name", "G"}, {"category", "game"}});
  EXPECT_FALSE(game.pause);
}

// A single tab, or two with the same id, gives no tabs at all. From seven valid tabs only the
// first five are kept.
TEST(AppRecordTest, TabsNeedTwoToFiveValidDistinctTabs) {
  EXPECT_TRUE(presentation_of({{"tabs", {tab("one")}}}).tabs.empty());
  EXPECT_TRUE(presentation_of({{"tabs", {tab("one"), tab("one")}}}).tabs.empty());

  json seven = json::array();
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) seven.push_back(tab(id));
  const auto tabs = presentation_of({{"tabs", seven}}).tabs;
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_EQ(tabs.front().id, "a");
  EXPECT_EQ(tabs.back().id, "e");

  // Invalid items such as "junk" are dropped, and the tabs that remain still count toward the
  // minimum of two.
  json link = tab("go", "link");
  link["href"] = "/items?sort=new#top";
  const auto kept = presentation_of({{"tabs", {link, tab("ev"), "junk"}}}).tabs;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].kind, TabKind::kLink);
  EXPECT_EQ(kept[0].href, "/items?sort=new#top");
  EXPECT_EQ(kept[1].href, std::nullopt);
}

TEST(AppRecordTest, TabRules) {
  // Starts from the valid tab "x": a null value erases that key and any other value overwrites it,
  // so each case changes exactly one member.
  const auto with = [](json changes) {
    json candidate = tab("x");
    for (auto change = changes.begin(); change != changes.end(); ++change) {
      if (change->is_null()) {
        candidate.erase(change.key());
      } else {
        candidate[change.key()] = *change;
      }
    }
    return candidate;
  };
  struct Case {
    json tab;
    bool accepted;
  };
  // Rules shown by the cases: the icon must be a known name. A link needs a string href that
  // passes is_app_path, and an event must not carry one, though a non-string href counts as
  // absent. The id must pass is_menu_item_id. The label is trimmed, must not be blank and may hold
  // at most 14 characters counted as code points: fourteen "é" pass, but fourteen "a" plus one "é"
  // make 15 and fail. A U+0085 control character is refused, and the kind must be event or link.
  const Case cases[] = {
      {with({{"icon", "unicorn"}}), false},
      {with({{"kind", "link"}}), false},  // a link without href
      {with({{"kind", "link"}, {"href", "//evil.example/"}}), false},
      {with({{"kind", "link"}, {"href", 5}}), false},
      {with({{"href", "/x"}}), false},  // an event with href
      {with({{"href", 5}}), true},      // a non-string href counts as absent
      {with({{"id", "X"}}), false},
      {with({{"id", 1}}), false},
      {with({{"label", "   "}}), false},
      {with({{"label", "fifteen chars!!"}}), false},
      {with({{"label", "  fourteen chars  "}}), true},
      {with({{"label", std::string(14, 'a') + "\u00e9"}}), false},
      {with({{"label",
              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
              "\u00e9"}}),
       true},
      {with({{"label", "a\u0085b"}}), false},
      {with({{"kind", "section"}}), false},
      {with({{"label", nullptr}}), false},
  };
  for (const Case& c : cases) {
    // The case is paired with the valid tab "other", so it is accepted exactly when both tabs
    // survive.
    const auto tabs = presentation_of({{"tabs", {c.tab, tab("other")}}}).tabs;
    EXPECT_EQ(tabs.size() == 2, c.accepted) << c.tab;
  }
  // The stored label is the trimmed text.
  const auto trimmed = presentation_of({{"tabs", {with({{"label", "  Home  "}}), tab("y")}}}).tabs;
  ASSERT_EQ(trimmed.size(), 2u);
  EXPECT_EQ(trimmed[0].label, "Home");
}

// Eleven valid rows are cut to ten.
TEST(AppRecordTest, MenuRows) {
  json rows = json::array();
  for (int i = 0; i < 11; ++i) rows.push_back(row("r" + std::to_string(i)));
  EXPECT_EQ(presentation_of({{"menu", rows}}).menu.size(), 10u);

  // An unknown icon is dropped from the row instead of refusing it, unlike tabs. Section rows may
  // carry an icon, and a 15-character label is allowed in a row. A 29-character label, a section
  // with an href and a repeated id "a" are refused, which leaves rows a, b, c and d.
  json iconless = row("a");
  iconless["icon"] = "unicorn";
  json iconed = row("b", "section");
  iconed["icon"] = "star";
  json link = row("c", "link");
  link["href"] = "/";
  json long_label = row("d");
  long_label["label"] = std::string(15, 'x');
  json too_long = row("e");
  too_long["label"] = std::string(29, 'x');
  json section_href = row("f", "section");
  section_href["href"] = "/";
  const auto menu =
      presentation_of(
          {{"menu", {iconless, iconed, link, long_label, too_long, section_href, row("a")}}})
          .menu;
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].icon, std::nullopt);
  EXPECT_EQ(menu[1].icon, "star");
  EXPECT_EQ(menu[1].kind, RowKind::kSection);
  EXPECT_EQ(menu[2].href, "/");
  EXPECT_EQ(menu[3].id, "d");

  // Tabs and rows keep separate ids, and an empty menu removes a tool's rows.
  const Presentation both = presentation_of({{"tabs", {tab("a"), tab("b")}}, {"menu", {row("a")}}});
  EXPECT_EQ(both.tabs.size(), 2u);
  EXPECT_EQ(both.menu.size(), 1u);
  // An explicit empty array clears a tool's rows. A menu that is not an array is ignored, and the
  // tool rows stay.
  EXPECT_TRUE(presentation_of({{"menu", json::array()}}, {{"name", "T"}, {"installable", "web"}})
                  .menu.empty());
  EXPECT_EQ(presentation_of({{"menu", "none"}}, {{"name", "T"}, {"installable", "web"}}).menu,
            tool_rows());
}

// A path must start with exactly one slash and hold at most 512 bytes ("/" plus 511). Spaces,
// queries, fragments, percent escapes, dot segments and valid non-ASCII text are allowed.
// Backslashes, tabs, DEL, U+0085 and bytes that are not valid UTF-8 are refused.
TEST(AppRecordTest, IsAppPath) {
  struct Case {
    std::string path;
    bool ok;
  };
  const Case cases[] = {
      {"/", true},
      {"/a b?c=d#e", true},
      {"/%2e%2e/../x", true},
      {"/" + std::string(511, 'a'), true},
      {"/" + std::string(512, 'a'), false},
      {"//evil.example", false},
      {"/a\\b", false},
      {"a/b", false},
      {"", false},
      {"/a\tb", false},
      {"/a\x7f", false},
      {"/a\u0085", false},
      {"/caf\u00e9", true},
      {"/bad\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_app_path(c.path), c.ok) << c.path;
}

// An id starts with a lower-case letter, followed by lower-case letters, digits or hyphens
// (trailing hyphens included), and is 1 to 32 characters long.
TEST(AppRecordTest, IsMenuItemId) {
  struct Case {
    std::string id;
    bool ok;
  };
  const Case cases[] = {
      {"a", true},   {"a-", true}, {"a1--", true}, {std::string(32, 'z'), true},  {"", false},
      {"1a", false}, {"A", false}, {"a_b", false}, {std::string(33, 'z'), false}, {"-a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_menu_item_id(c.id), c.ok) << c.id;
}

// The size and the two ends pin both the count and the order of the icon list. Icon names are
// case-sensitive. A hex colour needs "#" followed by exactly six hex digits of either case.
TEST(AppRecordTest, IconNamesAndColours) {
  EXPECT_EQ(icon_names().size(), 161u);
  EXPECT_EQ(icon_names().front(), "book");
  EXPECT_EQ(icon_names().back(), "wind");
  EXPECT_TRUE(is_icon_name("chevron-right"));
  EXPECT_FALSE(is_icon_name("Book"));
  EXPECT_TRUE(is_hex_colour("#A1b2C3"));
  EXPECT_FALSE(is_hex_colour("#a1b2c"));
  EXPECT_FALSE(is_hex_colour("a1b2c3d"));
  EXPECT_FALSE(is_hex_colour("#a1b2g3"));
}

// Each word function gives the lower-case word for its enumerator and an empty string for a value
// outside the enumeration.
TEST(AppRecordTest, Words) {
  EXPECT_EQ(presentation_kind_word(PresentationKind::kGame), "game");
  EXPECT_EQ(window_chrome_word(WindowChrome::kNone), "none");
  EXPECT_EQ(back_action_word(BackAction::kClose), "close");
  EXPECT_EQ(orientation_word(Orientation::kPortrait), "portrait");
  EXPECT_EQ(title_style_word(TitleStyle::kIconName), "icon-name");
  EXPECT_EQ(tab_kind_word(TabKind::kEvent), "event");
  EXPECT_EQ(row_kind_word(RowKind::kSection), "section");
  EXPECT_EQ(row_kind_word(static_cast<RowKind>(9)), "");
}

}  // namespace
}  // namespace corvella::core
