/*
 * Tests the rules that decide device permissions for bridge sessions and tool pages.
 * web_permission_decision maps a web permission kind to a declared capability and then asks a
 * grant lookup. Each stored answer (granted, denied, none) becomes allow, deny or ask.
 * tool_permission_capability applies only to https pages of the site. The file also covers prompt
 * texts, the sorted JSON grants file, rows for a settings list, the command words, and data URLs.
 */
#include "bridge/grant_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "url/data_url.h"

namespace corvella::core {
namespace {

// Builds a session for the app "notes" on Linux unless told otherwise. The slug "notes" is what
// the grant lookup receives, as checked later.
BridgeSession session_declaring(std::vector<std::string> entries,
                                ShellPlatform platform = ShellPlatform::kLinux) {
  return new_bridge_session("corvella.page", "corvella.app", *parse_app_slug("notes"), platform,
                            {0, 3, 4}, entries);
}

// Kinds are matched exactly and case-sensitively. "location" maps to nothing, because it is a
// capability name, not a kind.
TEST(GrantRules, KindsMapToCapabilities) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"camera", "camera"},           {"microphone", "microphone"},
      {"geolocation", "location"},    {"clipboard-read", "clipboard"},
      {"location", std::nullopt},     {"notifications", std::nullopt},
      {"pointer-lock", std::nullopt}, {"display-capture", std::nullopt},
      {"other", std::nullopt},        {"Camera", std::nullopt},
  };
  // The loop covers both mapped and unmapped kinds.
  for (const auto& [kind, capability] : cases)
    EXPECT_EQ(permission_kind_capability(kind), capability) << kind;
  // The clipboard is decided but never asked about.
  EXPECT_EQ(prompted_capability("clipboard-read"), std::nullopt);
  EXPECT_EQ(prompted_capability("geolocation"), "location");
}

// The entry "device:<capability>" must be declared before any stored grant counts. An undeclared
// or unmapped kind is denied outright, while a declared clipboard is allowed with no grant at all.
TEST(GrantRules, WebDecisionNeedsDeclarationWebModeAndGrant) {
  using D = PermissionDecision;
  struct Case {
    std::vector<std::string> declared;
    std::string kind;
    std::optional<GrantLookup> stored;  // nothing: never asked
    D decision;
  };
  const Case cases[] = {
      {{"device:camera"}, "camera", std::nullopt, D::kAsk},
      {{"device:camera"}, "camera", GrantLookup::kGranted, D::kAllow},
      {{"device:camera"}, "camera", GrantLookup::kDenied, D::kDeny},
      // Not declared: a stored "granted" does not help.
      {{"device:microphone"}, "camera", GrantLookup::kGranted, D::kDeny},
      {{}, "geolocation", GrantLookup::kGranted, D::kDeny},
      {{"device:location"}, "geolocation", std::nullopt, D::kAsk},
      // The clipboard has no permissions: declared is enough.
      {{"device:clipboard"}, "clipboard-read", std::nullopt, D::kAllow},
      {{}, "clipboard-read", std::nullopt, D::kDeny},
      {{"device:notify.local", "device:camera"}, "notifications", GrantLookup::kGranted, D::kDeny},
      {{"device:camera"}, "display-capture", GrantLookup::kGranted, D::kDeny},
      {{"device:camera"}, "other", std::nullopt, D::kDeny},
  };
  for (const auto& c : cases) {
    auto session = session_declaring(c.declared);
    std::vector<std::string> asked;
    // Records every lookup as "slug/capability". With no stored value it answers kNone, which
    // means ask.
    GrantLookupFn lookup = [&](std::string_view slug, std::string_view capability) {
      asked.push_back(std::string(slug) + "/" + std::string(capability));
      return c.stored.value_or(GrantLookup::kNone);
    };
    EXPECT_EQ(web_permission_decision(session, c.kind, lookup), c.decision) << c.kind;
    // For denials that have no stored answer, the lookup must never have run. This shows the
    // declaration and the kind are checked before any grant is read.
    if (c.decision == D::kDeny && !c.stored) {
      EXPECT_TRUE(asked.empty()) << c.kind;
    }
  }
}

TEST(GrantRules, WebDecisionLooksUpTheSessionsAppAndDeniesOutsideWebMode) {
  auto session = session_declaring({"device:location"});
  std::vector<std::string> asked;
  GrantLookupFn lookup = [&](std::string_view slug, std::string_view capability) {
    asked.push_back(std::string(slug) + "/" + std::string(capability));
    return GrantLookup::kGranted;
  };
  EXPECT_EQ(web_permission_decision(session, "geolocation", lookup), PermissionDecision::kAllow);
  // Exactly one lookup happens, keyed by the session's app slug and the mapped capability, not by
  // the web kind.
  EXPECT_EQ(asked, std::vector<std::string>{"notes/location"});
  // A platform value the registry has no column for reads as "no": never granted.
  session.platform = static_cast<ShellPlatform>(9);
  EXPECT_EQ(web_permission_decision(session, "geolocation", lookup), PermissionDecision::kDeny);
  // Without a way to read grants nothing can have been granted.
  session.platform = ShellPlatform::kLinux;
  EXPECT_EQ(web_permission_decision(session, "geolocation", nullptr), PermissionDecision::kDeny);
}

// Only https pages on exactly the site host qualify. The host is compared case-insensitively, and
// port 443 is accepted because it is dropped as the default. Another port, http, a subdomain, user
// info, an empty string or no page at all gives no capability.
TEST(GrantRules, ToolPagesMustBeHttpsPagesOfTheSite) {
  const std::vector<std::pair<std::optional<std::string_view>, bool>> pages = {
      {"https://corvella.app/converter", true},
      {"https://corvella.app/converter?x=1#top", true},
      {"HTTPS://Corvella.App/converter", true},
      {"https://corvella.app:443/converter", true},  // the parser drops the default port
      {"https://corvella.app:8443/converter", false},
      {"http://corvella.app/converter", false},
      {"https://evil.example/converter", false},
      {"https://api.corvella.app/converter", false},
      {"https://user@corvella.app/converter", false},
      {"http://localhost:3000/converter", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& [page, allowed] : pages) {
    auto capability = tool_permission_capability("corvella.app", page, "camera");
    EXPECT_EQ(capability.has_value(), allowed) << page.value_or("(none)");
  }
  // On an allowed page the kind still has to map: geolocation becomes location.
  EXPECT_EQ(tool_permission_capability("corvella.app", "https://corvella.app/t", "geolocation"),
            "location");
  // Clipboard and notifications give nothing for tool pages even on an allowed page.
  EXPECT_EQ(tool_permission_capability("corvella.app", "https://corvella.app/t", "clipboard-read"),
            std::nullopt);
  EXPECT_EQ(tool_permission_capability("corvella.app", "https://corvella.app/t", "notifications"),
            std::nullopt);
}

// Only a missing answer leads to a prompt; a stored answer is used as is.
TEST(GrantRules, StoredAnswersDecide) {
  EXPECT_EQ(decision_of_grant(GrantLookup::kGranted), PermissionDecision::kAllow);
  EXPECT_EQ(decision_of_grant(GrantLookup::kDenied), PermissionDecision::kDeny);
  EXPECT_EQ(decision_of_grant(GrantLookup::kNone), PermissionDecision::kAsk);
}

// Prompts are keyed by capability, not by kind, so "geolocation" has none. Clipboard has none
// either. The app's display name is put into the title.
TEST(GrantRules, PromptTexts) {
  auto camera = permission_prompt("camera", "Notes");
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->title, "Allow Notes to use your camera?");
  EXPECT_EQ(camera->body,
            "It can see what the camera sees while you use it. You can change this later in "
            "Corvella's Settings, under App permissions.");
  auto location = permission_prompt("location", "converter");
  ASSERT_TRUE(location);
  EXPECT_EQ(location->title, "Allow converter to use your location?");
  EXPECT_TRUE(location->body.starts_with("It can see where you are while you use it. You can"));
  auto microphone = permission_prompt("microphone", "Notes");
  ASSERT_TRUE(microphone);
  EXPECT_TRUE(microphone->body.starts_with("It can hear what the microphone hears"));
  EXPECT_FALSE(permission_prompt("clipboard", "Notes"));
  EXPECT_FALSE(permission_prompt("geolocation", "Notes"));
  // The label is compared byte for byte, so the apostrophe must be exactly the encoded character
  // shown here.
  EXPECT_EQ(kPermissionRefuseLabel, "Don\xE2\x80\x99t allow");
}

// Output is compact JSON with slugs and capabilities in sorted key order, so "chess" comes before
// "chess-2". Each value is the word "granted" or "denied".
TEST(GrantRules, FileTextIsSortedAndCompact) {
  enum class State { kGranted, kDenied };
  std::map<std::pair<std::string, std::string>, State> map = {
      {{"notes", "location"}, State::kDenied},
      {{"notes", "camera"}, State::kGranted},
      {{"chess", "microphone"}, State::kDenied},
      {{"chess-2", "camera"}, State::kGranted},
  };
  // stored_grants turns the map's pairs and states into StoredGrant entries before writing.
  EXPECT_EQ(grants_file_text(stored_grants(map)),
            R"({"chess":{"microphone":"denied"},"chess-2":{"camera":"granted"},)"
            R"("notes":{"camera":"granted","location":"denied"}})");
  // No grants at all still gives a valid empty object.
  EXPECT_EQ(grants_file_text({}), "{}");
  // Entries in any order give the same text; a later equal pair replaces an earlier one.
  const StoredGrant shuffled[] = {{"b", "camera", true},
                                  {"a", "microphone", false},
                                  {"a", "camera", true},
                                  {"b", "camera", false}};
  // The first and last entries share a slug and capability. The later one (false) wins, so
  // b/camera is written as denied.
  EXPECT_EQ(grants_file_text(shuffled),
            R"({"a":{"camera":"granted","microphone":"denied"},"b":{"camera":"denied"}})");
}

// Labels exist only for camera, microphone and location. Every word is matched exactly, with no
// case folding or trimming.
TEST(GrantRules, CommandWords) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> labels = {
      {"camera", "Camera"},           {"microphone", "Microphone"},
      {"location", "Location"},       {"Camera", std::nullopt},
      {"notification", std::nullopt}, {"clipboard", std::nullopt},
      {"camera ", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& [name, label] : labels) EXPECT_EQ(grantable_capability_label(name), label);

  // Only the two exact stored words parse; "prompt" is not a stored state.
  EXPECT_EQ(grant_state_of_word("granted"), true);
  EXPECT_EQ(grant_state_of_word("denied"), false);
  for (std::string word : {"prompt", "Granted", "", "granted "})
    EXPECT_EQ(grant_state_of_word(word), std::nullopt) << word;

  // "notification" (singular) counts as an access capability, but "notifications" does not.
  for (std::string name : {"camera", "microphone", "location", "notification"})
    EXPECT_TRUE(is_access_capability(name)) << name;
  for (std::string name : {"notifications", "Camera", "clipboard", ""})
    EXPECT_FALSE(is_access_capability(name)) << name;
}

// grant_rows drops capabilities that have no label, such as notify.ask-style entries like
// notify.local here. It names each slug through name_of and sorts by name and then capability in
// byte order. That puts uppercase names before "aardvark", and "Alph" before "Alpha".
TEST(GrantRules, RowsAreNamedFilteredAndSorted) {
  const std::map<std::string, std::string, std::less<>> names = {
      {"zebra", "Zebra"}, {"alpha", "Alpha"}, {"lower", "aardvark"}, {"pre", "Alph"}};
  auto name_of = [&](std::string_view slug) {
    auto found = names.find(slug);
    // A slug with no known name is shown as the slug itself, which is why "unknown" appears last.
    return found == names.end() ? std::string(slug) : found->second;
  };
  const StoredGrant grants[] = {
      {"zebra", "camera", true},       {"alpha", "microphone", false},
      {"lower", "camera", true},       {"alpha", "camera", true},
      {"pre", "location", false},      {"unknown", "microphone", true},
      {"alpha", "notify.local", true},  // not grantable: left out
  };
  std::vector<std::string> order;
  for (const auto& row : grant_rows(grants, name_of))
    order.push_back(row.name + "/" + row.capability);
  EXPECT_EQ(order,
            (std::vector<std::string>{"Alph/location", "Alpha/camera", "Alpha/microphone",
                                      "Zebra/camera", "aardvark/camera", "unknown/microphone"}));
  auto rows = grant_rows(grants, name_of);
  // A row carries slug, display name, capability, capability label and the state word.
  EXPECT_EQ(rows[2], (GrantRow{"alpha", "Alpha", "microphone", "Microphone", "denied"}));
}

// The "data:" scheme is matched case-insensitively at the very start, and nothing needs to follow
// the colon.
TEST(GrantRules, DataUrls) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"data:text/plain,hi", true},
      {"DATA:text/plain,hi", true},
      {"dAtA:", true},
      {"data", false},
      {" data:text/plain", false},
      {"", false},
      {"datax:", false},
      {"https://data:x", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_data_url(text), expected) << text;
}

}  // namespace
}  // namespace corvella::core
