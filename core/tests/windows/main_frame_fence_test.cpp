/*
 * Checks the rule list that main_frame_fence_rules builds from allowed origins by parsing its JSON
 * and replaying it the way the blocking engine reads it. Every matching rule overrides the ones
 * before it, so the last match decides. The tests feed the admitted helper several kinds of
 * address: inside the origins, look-alike hosts, other ports and schemes, and local data: and
 * blob: documents.
 */
#include "windows/main_frame_fence.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>

namespace corvella::core {
namespace {

// How the engine reads the list for a main-frame document: the first rule blocks it, and a
// later rule whose filter matches the address lets it through.
bool admitted(const nlohmann::json& rules, const std::string& url) {
  // Starts unblocked, so an address that no rule matches is admitted; blocking depends on the
  // list's own first rule.
  bool blocked = false;
  for (const auto& rule : rules) {
    // Filters compile case-insensitively, so a host written in capitals meets the same rules.
    const std::regex filter(rule["trigger"]["url-filter"].get<std::string>(),
                            std::regex::ECMAScript | std::regex::icase);
    if (!std::regex_search(url, filter)) continue;
    // Each matching rule overwrites the verdict. For the notes origin, the block rule matches
    // first and a later non-block rule clears it.
    blocked = rule["action"]["type"] == "block";
  }
  return !blocked;
}

TEST(MainFrameFenceTest, TheMainFrameKeepsToItsOwnOriginsAndLocalDocuments) {
  const auto rules = nlohmann::json::parse(
      main_frame_fence_rules({"https://notes.corvella.page", "https://corvella.app"}));
  ASSERT_TRUE(rules.is_array());
  // Only the first rule's scope is checked: documents loaded in the top frame.
  EXPECT_EQ(rules[0]["trigger"]["resource-type"], nlohmann::json::array({"document"}));
  EXPECT_EQ(rules[0]["trigger"]["load-context"], nlohmann::json::array({"top-frame"}));
  struct Case {
    std::string url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://notes.corvella.page/", true},
      {"https://notes.corvella.page/auth/callback?code=1", true},
      {"https://corvella.app/terms", true},
      {"data:text/html,<p>hi</p>", true},
      {"blob:https://notes.corvella.page/0b7e", true},
      {"https://chess.corvella.page/", false},
      {"https://notes.corvella.page.example.org/", false},  // the host goes on
      {"https://notesXcorvella.page/", false},              // the dots are literal
      {"https://notes.corvella.page:8443/", false},
      {"http://notes.corvella.page/", false},
      {"https://corvella.app.evil/", false},
      {"https://example.org/?https://notes.corvella.page/", false},
  };
  // The address is streamed into the failure message so that a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(admitted(rules, c.url), c.admitted) << c.url;
}

TEST(MainFrameFenceTest, WithoutOriginsOnlyLocalDocumentsPass) {
  const auto rules = nlohmann::json::parse(main_frame_fence_rules({}));
  // With no origins, nothing reopens web addresses, yet data: documents still pass.
  EXPECT_FALSE(admitted(rules, "https://notes.corvella.page/"));
  EXPECT_TRUE(admitted(rules, "data:,x"));
}

}  // namespace
}  // namespace corvella::core
