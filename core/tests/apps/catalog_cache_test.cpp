/*
 * Pins down how a fetched app catalog is vetted and kept. clean_catalog_body caps the raw size,
 * parses strictly, requires an "entries" array and writes canonical JSON with sorted keys,
 * dropping entries that check_catalog_entry refuses. is_valid_etag and parse_cache_control vet the
 * response headers, and read_catalog_answer decodes the answer delivered over the command channel.
 * apply_catalog_answer folds that answer into a CatalogCache only when it succeeds.
 * catalog_cache_file_text and read_catalog_cache_file write the cache to disk and read it back,
 * and shared builders make entries that pass every rule so each case changes one thing.
 */
#include "apps/catalog_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvella::core {
namespace {

using nlohmann::json;

// The apps domain passed to every check; the icon host of an entry must be its slug followed by
// this domain.
constexpr std::string_view kDomain = "apps.example";

// Builds an entry that passes every rule for the given slug. The icon host is derived from the
// slug, so swapping the slug keeps the icon on the app's own origin and leaves only the slug rule
// able to fail.
json good_entry(const std::string& slug = "notes") {
  return json{{"slug", slug},
              {"name", "Notes"},
              {"icon", "https://" + slug + ".apps.example/icon-192.png"},
              {"themeColor", "#12ab3f"},
              {"installable", "standalone"}};
}

// Wraps entries under the single top-level "entries" key that clean_catalog_body requires; dump
// yields compact text.
std::string document_of(const json::array_t& entries) { return json{{"entries", entries}}.dump(); }

// Fills a document with count good entries whose slugs are app0, app1 and so on, so none is
// dropped as a repeated slug; with count 2 the slugs are app0 and app1, which is why a later case
// finds app1 but not app2.
std::string document_with(std::size_t count) {
  json::array_t entries;
  for (std::size_t i = 0; i < count; ++i) entries.push_back(good_entry("app" + std::to_string(i)));
  return document_of(entries);
}

// Reparses cleaned output and returns its entries; at throws when the key is absent, which fails
// the calling case.
json entries_of(const std::string& cleaned) { return json::parse(cleaned).at("entries"); }

// Builds an error carrying only a kind; Status errors also carry a code and are written out in
// full where needed.
CatalogError error_of(CatalogErrorKind kind) { return CatalogError{kind}; }

// ---- clean_catalog_body: the document as a whole ----

TEST(CatalogBody, AcceptsUpToAThousandEntries) {
  // Exactly 1000 entries is still accepted, and since all are good the dropped count in second is
  // zero.
  const auto thousand = clean_catalog_body(document_with(1000), kDomain);
  ASSERT_TRUE(thousand.ok());
  EXPECT_EQ(thousand->second, 0u);
  EXPECT_EQ(entries_of(thousand->first).size(), 1000u);

  // One entry over the limit refuses the whole document as BadShape rather than trimming the extra
  // entry.
  const auto too_many = clean_catalog_body(document_with(1001), kDomain);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), error_of(CatalogErrorKind::BadShape));
}

TEST(CatalogBody, EmptyEntriesAreAccepted) {
  // An empty entries array is a valid catalog and comes back in the same compact form.
  const auto cleaned = clean_catalog_body(R"({"entries":[]})", kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->first, R"({"entries":[]})");
  EXPECT_EQ(cleaned->second, 0u);
}

TEST(CatalogBody, ByteCapComesBeforeParsing) {
  const std::string document = R"({"entries":[]})";
  // Pads a valid document with spaces to exactly kCatalogMaxBodyBytes; trailing white space is
  // allowed, so it passes, and one more byte turns it into TooLarge, which shows the limit is
  // counted in raw bytes.
  std::string at_cap = document + std::string(kCatalogMaxBodyBytes - document.size(), ' ');
  EXPECT_TRUE(clean_catalog_body(at_cap, kDomain).ok());
  at_cap.push_back(' ');
  const auto over = clean_catalog_body(at_cap, kDomain);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), error_of(CatalogErrorKind::TooLarge));
  // Over the cap is refused even when the text is no JSON at all.
  EXPECT_EQ(clean_catalog_body(std::string(kCatalogMaxBodyBytes + 1, '{'), kDomain).error(),
            error_of(CatalogErrorKind::TooLarge));
}

TEST(CatalogBody, RefusesWhatIsNotOneJsonValue) {
  // Each case must fail as NotJson: text that is empty, cut short, followed by more text, loosely
  // written JSON, malformed UTF-8 in names or values, unpaired or misordered surrogate escapes,
  // non-finite or overflowing numbers, raw control characters inside strings, or nesting 200
  // levels deep.
  const std::vector<std::string> cases = {
      "",
      "   ",
      "{",
      R"({"entries":[]} x)",
      R"({"entries":[]}{})",
      R"({"entries":[],})",
      R"({'entries':[]})",
      "{\"entries\":[]} // note",
      "\xEF\xBB\xBF{\"entries\":[]}",             // byte-order mark
      "{\"entries\":[],\"a\":\"\xC3\"}",          // cut UTF-8 sequence
      "{\"entries\":[],\"a\":\"\xC0\xAF\"}",      // overlong form
      "{\"entries\":[],\"a\":\"\xED\xA0\x80\"}",  // encoded surrogate
      "{\"entries\":[],\"\xFF\":1}",              // bad byte in a name
      R"({"entries":[],"a":"\ud800"})",           // lone surrogate escape
      R"({"entries":[],"a":"\udc00\ud800"})",     // surrogates out of order
      R"({"entries":[],"a":NaN})",
      R"({"entries":[],"a":1e999})",
      "{\"entries\":[],\"a\":\"tab\there\"}",         // raw control character in a string
      std::string(200, '[') + std::string(200, ']'),  // nested too deeply
  };
  // ASSERT stops at the first case that unexpectedly parses and prints its body; the kind must
  // then be NotJson and not BadShape.
  for (const auto& body : cases) {
    const auto cleaned = clean_catalog_body(body, kDomain);
    ASSERT_FALSE(cleaned.ok()) << body;
    EXPECT_EQ(cleaned.error(), error_of(CatalogErrorKind::NotJson)) << body;
  }
}

TEST(CatalogBody, RefusesDocumentsOfTheWrongShape) {
  // Every case is valid JSON, but none is an object whose top-level key "entries", matched
  // case-sensitively, holds an array; a nested "entries" does not count.
  const std::vector<std::string> cases = {
      "[]",
      "null",
      "\"entries\"",
      "42",
      "{}",
      R"({"entries":{}})",
      R"({"entries":null})",
      R"({"entries":"[]"})",
      R"({"Entries":[]})",
      R"({"data":{"entries":[]}})",
  };
  for (const auto& body : cases) {
    const auto cleaned = clean_catalog_body(body, kDomain);
    ASSERT_FALSE(cleaned.ok()) << body;
    EXPECT_EQ(cleaned.error(), error_of(CatalogErrorKind::BadShape)) << body;
  }
}

TEST(CatalogBody, WhiteSpaceAroundTheDocumentIsAllowed) {
  // White space around and inside the document is dropped from the canonical output.
  const auto cleaned = clean_catalog_body(" \n\t{ \"entries\" : [ ] }\r\n", kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->first, R"({"entries":[]})");
}

TEST(CatalogBody, WritesKeysInByteOrderAtEveryLevel) {
  // Keys are sorted by bytes in the top object, inside entries and in nested values, so "A" and
  // "_" precede "entries"; array order is kept, and unknown keys such as "extra" survive in a kept
  // entry.
  const std::string body = R"({"z":{"b":[{"y":1,"x":2}],"a":null},"entries":[
    {"slug":"notes","name":"Notes","icon":"https://notes.apps.example/i.png",
     "themeColor":"#12ab3f","installable":"standalone","extra":{"b":true,"a":false}}],
    "A":1.5,"_":-3})";
  const auto cleaned = clean_catalog_body(body, kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->first,
            R"({"A":1.5,"_":-3,"entries":[{"extra":{"a":false,"b":true},)"
            R"("icon":"https://notes.apps.example/i.png","installable":"standalone",)"
            R"("name":"Notes","slug":"notes","themeColor":"#12ab3f"}],)"
            R"("z":{"a":null,"b":[{"x":2,"y":1}]}})");
}

TEST(CatalogBody, NonAsciiNamesSortAfterAsciiByTheirBytes) {
  // U+00E9 is 0xC3 0xA9 and U+00FF is 0xC3 0xBF: as unsigned bytes they follow every ASCII name.
  const auto cleaned =
      clean_catalog_body("{\"\xC3\xBF\":1,\"\xC3\xA9\":2,\"z\":3,\"Z\":4,\"entries\":[]}", kDomain);
  // The upper-case "Z" sorts before the lower-case names, and the two-byte names sort after all of
  // them.
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->first, "{\"Z\":4,\"entries\":[],\"z\":3,\"\xC3\xA9\":2,\"\xC3\xBF\":1}");
}

// A repeated key keeps its last value at every level, and the surviving key takes its sorted place
// rather than its first position.
TEST(CatalogBody, RepeatedKeyKeepsItsLastValue) {
  const auto cleaned =
      clean_catalog_body(R"({"v":1,"entries":[],"o":{"k":"a","k":"b"},"v":{"x":2}})", kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->first, R"({"entries":[],"o":{"k":"b"},"v":{"x":2}})");
}

TEST(CatalogBody, EscapesOnlyWhatJsonRequires) {
  const auto cleaned = clean_catalog_body(
      R"({"entries":[],"s":"\u00e9\u0041\/\"\\\u0001\n\t\u001f\u007f\u0085\u2028\ud83d\ude00"})",
      kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->first,
            "{\"entries\":[],\"s\":\"\xC3\xA9"
            "A/\\\"\\\\\\u0001\\n\\t\\u001f\x7F\xC2\x85"
            "\xE2\x80\xA8\xF0\x9F\x98\x80\"}");
}

TEST(CatalogBody, KeepsOtherValuesAsTheyWere) {
  // Integers up to the unsigned 64-bit maximum and down to the signed 64-bit minimum, fractions,
  // literals and empty containers are written back unchanged.
  const auto cleaned = clean_catalog_body(
      R"({"entries":[],"n":[0,18446744073709551615,-9223372036854775808,0.25,true,false,null,"",[],{}]})",
      kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(
      cleaned->first,
      R"({"entries":[],"n":[0,18446744073709551615,-9223372036854775808,0.25,true,false,null,"",[],{}]})");
}

// ---- check_catalog_entry ----

struct EntryCase {
  // Labels the case in failure output.
  std::string what;
  // Mutates a copy of the default good entry into the case under test.
  std::function<void(json&)> change;
  // Whether check_catalog_entry should accept the changed entry.
  bool kept;
};

// Adds or replaces one key of an entry.
void set(json& entry, const char* key, json value) { entry[key] = std::move(value); }

TEST(CatalogEntry, RulesForEachKey) {
  // The icon origin of the default slug "notes"; icon cases append paths to it.
  const std::string origin = "https://notes.apps.example";
  // Taken together, the cases require: themeColor is "#" followed by six lower-case hex digits;
  // icon is an https URL on exactly the slug's host, with a path and no query, fragment,
  // backslash, port, user info, upper-case host or control character, and it must be empty for
  // "web" but present for other kinds; name is 1 to 80 characters, not all white space, with no
  // control character; installable is one of a fixed set of lower-case words; slug is up to 63
  // bytes of lower-case letters, digits and inner hyphens, and does not start with "xn--".
  const std::vector<EntryCase> cases = {
      {"good entry", [](json&) {}, true},
      // themeColor
      {"lower-case colour", [](json& e) { set(e, "themeColor", "#abcdef"); }, true},
      {"upper-case colour", [](json& e) { set(e, "themeColor", "#ABCDEF"); }, false},
      {"mixed-case colour", [](json& e) { set(e, "themeColor", "#abcdeF"); }, false},
      {"short colour", [](json& e) { set(e, "themeColor", "#abcde"); }, false},
      {"long colour", [](json& e) { set(e, "themeColor", "#abcdef0"); }, false},
      {"colour without #", [](json& e) { set(e, "themeColor", "abcdef0"); }, false},
      {"colour not hex", [](json& e) { set(e, "themeColor", "#abcdeg"); }, false},
      {"named colour", [](json& e) { set(e, "themeColor", "red"); }, false},
      // icon
      {"web app without icon",
       [](json& e) {
         set(e, "installable", "web");
         set(e, "icon", "");
       },
       true},
      {"web app with an icon", [](json& e) { set(e, "installable", "web"); }, false},
      {"browser app with icon", [](json& e) { set(e, "installable", "browser"); }, true},
      {"standalone without icon", [](json& e) { set(e, "icon", ""); }, false},
      {"icon is only the origin", [&](json& e) { set(e, "icon", origin); }, false},
      {"icon is the origin and /", [&](json& e) { set(e, "icon", origin + "/"); }, true},
      {"icon with a query", [&](json& e) { set(e, "icon", origin + "/icon.png?v=2"); }, false},
      {"icon with a fragment", [&](json& e) { set(e, "icon", origin + "/icon.png#x"); }, false},
      {"icon with a backslash", [&](json& e) { set(e, "icon", origin + "/a\\b.png"); }, false},
      {"icon with a space", [&](json& e) { set(e, "icon", origin + "/my icon.png"); }, true},
      {"icon with non-ASCII", [&](json& e) { set(e, "icon", origin + "/ic\xC3\xB4ne.png"); }, true},
      {"icon with U+007F", [&](json& e) { set(e, "icon", origin + "/a\x7F.png"); }, false},
      {"icon with U+0085", [&](json& e) { set(e, "icon", origin + "/a\xC2\x85.png"); }, false},
      {"icon with a newline", [&](json& e) { set(e, "icon", origin + "/a\n.png"); }, false},
      {"icon on another app",
       [](json& e) { set(e, "icon", "https://other.apps.example/icon.png"); }, false},
      {"icon over http", [](json& e) { set(e, "icon", "http://notes.apps.example/i.png"); }, false},
      {"icon on a longer host",
       [](json& e) { set(e, "icon", "https://notes.apps.example.evil/i.png"); }, false},
      {"icon with a port", [&](json& e) { set(e, "icon", origin + ":443/i.png"); }, false},
      {"icon with user info", [](json& e) { set(e, "icon", "https://x@notes.apps.example/i.png"); },
       false},
      {"icon with upper-case host",
       [](json& e) { set(e, "icon", "https://NOTES.apps.example/i.png"); }, false},
      // name
      {"name of 80 characters", [](json& e) { set(e, "name", std::string(80, 'n')); }, true},
      {"name of 81 characters", [](json& e) { set(e, "name", std::string(81, 'n')); }, false},
      {"name of 80 two-byte characters",
       [](json& e) {
         // Each two-byte character counts once, so 80 of them (160 bytes) are within the limit:
         // name length is measured in characters, not bytes.
         std::string name;
         for (int i = 0; i < 80; ++i) name += "\xC3\xA9";
         set(e, "name", name);
       },
       true},
      {"name of 81 two-byte characters",
       [](json& e) {
         // 81 two-byte characters are one character over, so the entry is refused.
         std::string name;
         for (int i = 0; i < 81; ++i) name += "\xC3\xA9";
         set(e, "name", name);
       },
       false},
      {"empty name", [](json& e) { set(e, "name", ""); }, false},
      {"name of spaces", [](json& e) { set(e, "name", "   "); }, false},
      {"name of no-break spaces", [](json& e) { set(e, "name", "\xC2\xA0\xE3\x80\x80"); }, false},
      {"name with spaces around", [](json& e) { set(e, "name", " Notes "); }, true},
      {"name with a tab", [](json& e) { set(e, "name", "My\tNotes"); }, false},
      {"name ending in a newline", [](json& e) { set(e, "name", "Notes\n"); }, false},
      {"name with U+007F", [](json& e) { set(e, "name", "No\x7Ftes"); }, false},
      {"name with U+009F", [](json& e) { set(e, "name", "No\xC2\x9Ftes"); }, false},
      {"name with U+00A0 inside", [](json& e) { set(e, "name", "My\xC2\xA0Notes"); }, true},
      {"name not UTF-8", [](json& e) { set(e, "name", "No\xFFtes"); }, false},
      // installable
      {"installable upper case", [](json& e) { set(e, "installable", "Standalone"); }, false},
      {"installable unknown", [](json& e) { set(e, "installable", "native"); }, false},
      {"installable empty", [](json& e) { set(e, "installable", ""); }, false},
      // slug (the icon follows the slug so that only the slug rule decides)
      {"slug of 63 bytes", [](json& e) { e = good_entry("a" + std::string(62, '1')); }, true},
      {"slug of 64 bytes", [](json& e) { e = good_entry("a" + std::string(63, '1')); }, false},
      {"slug with upper case", [](json& e) { e = good_entry("Notes"); }, false},
      {"slug starting with -", [](json& e) { e = good_entry("-notes"); }, false},
      {"slug ending with -", [](json& e) { e = good_entry("notes-"); }, false},
      {"slug starting xn--", [](json& e) { e = good_entry("xn--nts"); }, false},
      {"slug with a dot", [](json& e) { e = good_entry("my.notes"); }, false},
      {"slug starting with a digit", [](json& e) { e = good_entry("2notes"); }, true},
      {"user-made slug", [](json& e) { e = good_entry("u-notes"); }, true},
      // missing or mistyped keys, and entries that are no objects
      {"no slug", [](json& e) { e.erase("slug"); }, false},
      {"no name", [](json& e) { e.erase("name"); }, false},
      {"no icon", [](json& e) { e.erase("icon"); }, false},
      {"no themeColor", [](json& e) { e.erase("themeColor"); }, false},
      {"no installable", [](json& e) { e.erase("installable"); }, false},
      {"slug as a number", [](json& e) { set(e, "slug", 5); }, false},
      {"name null", [](json& e) { set(e, "name", nullptr); }, false},
      {"icon as an array", [](json& e) { set(e, "icon", json::array()); }, false},
      {"key in other case",
       [](json& e) {
         // Keys match case-sensitively, so "themecolor" does not stand in for the missing
         // "themeColor".
         e.erase("themeColor");
         set(e, "themecolor", "#123456");
       },
       false},
      {"extra keys",
       [](json& e) {
         set(e, "category", "tools");
         set(e, "rating", 4.5);
       },
       true},
      {"entry an array", [](json& e) { e = json::array({"notes"}); }, false},
      {"entry a string", [](json& e) { e = "notes"; }, false},
      {"entry null", [](json& e) { e = nullptr; }, false},
  };
  // Each case starts from a fresh entry and an empty seen set, so no refusal here can come from a
  // repeated slug.
  for (const auto& c : cases) {
    json entry = good_entry();
    c.change(entry);
    std::unordered_set<std::string> seen;
    EXPECT_EQ(check_catalog_entry(entry, kDomain, seen), c.kept) << c.what;
    // Only a kept entry claims its slug.
    EXPECT_EQ(seen.size(), c.kept ? 1u : 0u) << c.what;
  }
}

// Both entries have slug "notes": the first is kept and the second is dropped and counted, giving
// second == 1.
TEST(CatalogEntry, FirstGoodEntryTakesTheSlug) {
  json first = good_entry();
  first["name"] = "First";
  json second = good_entry();
  second["name"] = "Second";
  const auto cleaned = clean_catalog_body(document_of({first, second}), kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->second, 1u);
  const json entries = entries_of(cleaned->first);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "First");
}

// A refused entry does not claim its slug, so the later good entry with the same slug is still
// kept; only the bad one counts as dropped.
TEST(CatalogEntry, BadEntryDoesNotTakeTheSlug) {
  json bad = good_entry();
  bad["themeColor"] = "#ABCDEF";
  json good = good_entry();
  good["name"] = "Good";
  const auto cleaned = clean_catalog_body(document_of({bad, good}), kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->second, 1u);
  const json entries = entries_of(cleaned->first);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "Good");
}

// Non-objects (7 and null) and an entry with an unknown installable value are dropped, 3 in all,
// and the survivors keep their input order c, a, d rather than being sorted by slug.
TEST(CatalogEntry, DroppedEntriesLeaveTheOthersInOrder) {
  json bad = good_entry("b");
  bad["installable"] = "native";
  const auto cleaned = clean_catalog_body(
      document_of({good_entry("c"), 7, bad, good_entry("a"), nullptr, good_entry("d")}), kDomain);
  ASSERT_TRUE(cleaned.ok());
  EXPECT_EQ(cleaned->second, 3u);
  std::vector<std::string> slugs;
  for (const auto& entry : entries_of(cleaned->first)) slugs.push_back(entry["slug"]);
  EXPECT_EQ(slugs, (std::vector<std::string>{"c", "a", "d"}));
}

// The icon host is checked against the domain passed in, so the default icon fails under
// "apps.other"; that refusal claims no slug, which lets the rewritten entry pass with the same
// seen set.
TEST(CatalogEntry, IconOriginFollowsTheAppsDomain) {
  std::unordered_set<std::string> seen;
  EXPECT_FALSE(check_catalog_entry(good_entry(), "apps.other", seen));
  json entry = good_entry();
  entry["icon"] = "https://notes.apps.other/icon.png";
  EXPECT_TRUE(check_catalog_entry(entry, "apps.other", seen));
}

// ---- is_valid_etag ----

TEST(CatalogEtag, Cases) {
  // A valid tag is a double-quoted string with an optional upper-case "W/" prefix, at most 256
  // bytes including prefix and quotes, holding only printable ASCII (spaces allowed); for example
  // 254 x's plus two quotes is 256 bytes and passes, while 255 fails.
  const struct {
    std::string etag;
    bool valid;
  } cases[] = {
      {R"("abc")", true},
      {R"(W/"abc")", true},
      {R"("")", true},
      {R"(W/"")", true},
      {R"("a b")", true},
      {"\"" + std::string(254, 'x') + "\"", true},   // 256 bytes
      {"\"" + std::string(255, 'x') + "\"", false},  // 257 bytes
      {"W/\"" + std::string(252, 'x') + "\"", true},
      {"W/\"" + std::string(253, 'x') + "\"", false},
      {"abc", false},
      {R"("abc)", false},
      {R"(abc")", false},
      {R"(W/abc)", false},
      {R"(w/"abc")", false},
      {"W/", false},
      {"\"", false},
      {"", false},
      {"\"a\tb\"", false},
      {"\"\xC3\xA9\"", false},
      {"\"a\x7F\"", false},
      {"\"a\nb\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_etag(c.etag), c.valid) << c.etag;
}

// ---- parse_cache_control ----

TEST(CatalogCacheControl, Cases) {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  // Results are (max-age, stale-while-revalidate) in seconds. An absent or empty header gives (60,
  // 0); names are case-insensitive and items are trimmed; a bare no-cache or no-store anywhere
  // gives (0, 0); the last max-age decides, and an invalid value resets it to 60; a leading "+" is
  // accepted, but a minus sign, inner spaces, spaces around "=" and values above 2^64-1 are not;
  // max-age is clamped to 86400 and stale-while-revalidate to 604800; s-maxage, no-cache with a
  // value, and empty items are ignored.
  const struct {
    std::optional<std::string> header;
    Pair expected;
  } cases[] = {
      {std::nullopt, {60, 0}},
      {"", {60, 0}},
      {"max-age=600, stale-while-revalidate=86400", {600, 86400}},
      {"MAX-AGE=999999", {86400, 0}},
      {"max-age=10, no-cache", {0, 0}},
      {"no-store, max-age=10", {0, 0}},
      {"  No-Cache  ", {0, 0}},
      {"max-age=abc", {60, 0}},
      {"max-age=", {60, 0}},
      {"max-age=+30", {30, 0}},
      {"max-age=+", {60, 0}},
      {"max-age=-1", {60, 0}},
      {"max-age=1 0", {60, 0}},
      {"max-age=10, max-age=abc", {60, 0}},
      {"max-age=abc, max-age=10", {10, 0}},
      {"max-age=10, max-age=20", {20, 0}},
      {"max-age=0, public", {0, 0}},
      {"max-age=18446744073709551615", {86400, 0}},
      {"max-age=18446744073709551616", {60, 0}},
      {"stale-while-revalidate=9999999", {60, 604800}},
      {"stale-while-revalidate=x", {60, 0}},
      {"\tMax-Age=5 ,private", {5, 0}},
      {"max-age = 5", {60, 0}},
      {"s-maxage=5", {60, 0}},
      {"no-cache=\"set-cookie\", max-age=5", {5, 0}},
      {",,max-age=7,,", {7, 0}},
  };
  for (const auto& c : cases) {
    // value_or labels the absent-header case in failure output.
    EXPECT_EQ(parse_cache_control(c.header), c.expected) << c.header.value_or("(none)");
  }
}

// ---- describe_catalog_error ----

TEST(CatalogError, Texts) {
  // Status errors print their code in parentheses across the full 0 to 65535 range; every other
  // kind prints its bare name.
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::TooLarge}), "TooLarge");
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::NotJson}), "NotJson");
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::BadShape}), "BadShape");
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::NothingCached}), "NothingCached");
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::Status, 503}), "Status(503)");
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::Status, 0}), "Status(0)");
  EXPECT_EQ(describe_catalog_error({CatalogErrorKind::Status, 65535}), "Status(65535)");
}

// ---- read_catalog_answer ----

// The answer arrives as parsed JSON text, as the command channel delivers it.
TEST(CatalogAnswer, ReadsObjectAndArrayForms) {
  // An answer is either an object with required status and body, optional or null etag and
  // cacheControl, and ignored extra members, or a four-element array in the order status, etag,
  // cacheControl, body.
  const struct {
    std::string text;
    CatalogAnswer expected;
  } cases[] = {
      {R"({"status":200,"etag":"\"a\"","cacheControl":"max-age=5","body":"{}"})",
       {200, "\"a\"", "max-age=5", "{}"}},
      {R"({"body":"","status":304})", {304, std::nullopt, std::nullopt, ""}},
      {R"({"status":200,"etag":null,"cacheControl":null,"body":"x","extra":[1,2]})",
       {200, std::nullopt, std::nullopt, "x"}},
      {R"([200,"\"a\"","no-store","{}"])", {200, "\"a\"", "no-store", "{}"}},
      {R"([500,null,null,""])", {500, std::nullopt, std::nullopt, ""}},
      {R"({"status":65535,"body":""})", {65535, std::nullopt, std::nullopt, ""}},
  };
  for (const auto& c : cases) {
    const auto answer = read_catalog_answer(json::parse(c.text));
    ASSERT_TRUE(answer.ok()) << c.text << ": " << answer.error();
    EXPECT_EQ(answer.value(), c.expected) << c.text;
  }
}

TEST(CatalogAnswer, RefusesMissingOrMistypedMembers) {
  // Each must fail with a non-empty message: missing status or body, a status outside 0 to 65535
  // or not an integer (200.0 included), a body that is not a string, headers that are neither
  // strings nor null, arrays not of exactly four values, or a value that is neither object nor
  // array.
  const std::vector<std::string> cases = {
      R"({"body":""})",
      R"({"status":200})",
      R"({"status":65536,"body":""})",
      R"({"status":-1,"body":""})",
      R"({"status":200.0,"body":""})",
      R"({"status":"200","body":""})",
      R"({"status":null,"body":""})",
      R"({"status":200,"body":null})",
      R"({"status":200,"body":5})",
      R"({"status":200,"body":"","etag":5})",
      R"({"status":200,"body":"","cacheControl":false})",
      R"([200,null,null])",
      R"([200,null,null,"",""])",
      R"([200,null,null,null])",
      R"("answer")",
      "null",
  };
  for (const auto& text : cases) {
    const auto answer = read_catalog_answer(json::parse(text));
    ASSERT_FALSE(answer.ok()) << text;
    EXPECT_FALSE(answer.error().empty()) << text;
  }
}

// ---- apply_catalog_answer ----

CatalogCache held_cache() {
  // A cache holding an empty catalog fetched at 1000 ms with max-age 300 and
  // stale-while-revalidate 30; failure cases compare against a fresh copy of it.
  return CatalogCache{.body = R"({"entries":[]})",
                      .etag = R"("old")",
                      .fetched_at_ms = 1000,
                      .max_age_s = 300,
                      .swr_s = 30};
}

// A 200 answer stores the cleaned canonical body ("version" sorted after "entries", unknown key
// "zeta" kept, the upper-case colour entry dropped), takes the new tag, stamps the given time and
// takes freshness from the header, reporting changed with one dropped entry.
TEST(CatalogKeep, OkAnswerStoresTheCleanedBody) {
  CatalogCache cache = held_cache();
  json bad = good_entry("other");
  bad["themeColor"] = "#ABCDEF";
  json good = good_entry();
  good["zeta"] = 1;
  const CatalogAnswer answer{200, R"(W/"v2")", "max-age=600, stale-while-revalidate=86400",
                             json{{"version", 2}, {"entries", json::array({good, bad})}}.dump()};
  const auto outcome = apply_catalog_answer(cache, answer, kDomain, 5000);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.value(), (KeepOutcome{.changed = true, .dropped = 1}));
  EXPECT_EQ(cache.body, R"({"entries":[{"icon":"https://notes.apps.example/icon-192.png",)"
                        R"("installable":"standalone","name":"Notes","slug":"notes",)"
                        R"("themeColor":"#12ab3f","zeta":1}],"version":2})");
  EXPECT_EQ(cache.etag, R"(W/"v2")");
  EXPECT_EQ(cache.fetched_at_ms, 5000u);
  EXPECT_EQ(cache.max_age_s, 600u);
  EXPECT_EQ(cache.swr_s, 86400u);
}

TEST(CatalogKeep, OkAnswerWithoutUsableTagOrHeaderClearsTheOldTag) {
  // A missing tag, an unquoted one, and one of 257 bytes all clear the old tag instead of keeping
  // it; with no header, freshness falls back to the defaults 60 and 0.
  const std::optional<std::string> etags[] = {std::nullopt, "unquoted",
                                              "\"" + std::string(255, 'x') + "\""};
  for (const auto& etag : etags) {
    CatalogCache cache = held_cache();
    const auto outcome =
        apply_catalog_answer(cache, {200, etag, std::nullopt, document_with(2)}, kDomain, 7000);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(cache.etag, std::nullopt);
    EXPECT_EQ(cache.max_age_s, 60u);
    EXPECT_EQ(cache.swr_s, 0u);
    EXPECT_EQ(entries_of(*cache.body).size(), 2u);
  }
}

TEST(CatalogKeep, FailuresLeaveTheCacheAsItWas) {
  // Cleaning failures and any status other than 200 or 304, including 201 and 0, return an error
  // and leave every field unchanged; the whole cache is compared, not just the body.
  const struct {
    CatalogAnswer answer;
    std::string error;
  } cases[] = {
      {{200, "\"new\"", "max-age=5", document_with(1001)}, "BadShape"},
      {{200, "\"new\"", "max-age=5", "not json"}, "NotJson"},
      {{200, "\"new\"", "max-age=5", std::string(kCatalogMaxBodyBytes + 1, ' ')}, "TooLarge"},
      {{500, "\"new\"", "max-age=5", document_with(1)}, "Status(500)"},
      {{404, std::nullopt, std::nullopt, ""}, "Status(404)"},
      {{201, std::nullopt, std::nullopt, document_with(1)}, "Status(201)"},
      {{0, std::nullopt, std::nullopt, ""}, "Status(0)"},
  };
  for (const auto& c : cases) {
    CatalogCache cache = held_cache();
    const auto outcome = apply_catalog_answer(cache, c.answer, kDomain, 9000);
    ASSERT_FALSE(outcome.ok()) << c.error;
    EXPECT_EQ(describe_catalog_error(outcome.error()), c.error);
    EXPECT_EQ(cache, held_cache()) << c.error;
  }
}

TEST(CatalogKeep, NotModifiedWithoutBodyFails) {
  // A 304 with nothing cached has no body to renew, so it fails as NothingCached and the cache
  // stays default.
  CatalogCache cache;
  const auto outcome = apply_catalog_answer(cache, {304, "\"x\"", "max-age=5", ""}, kDomain, 9000);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), error_of(CatalogErrorKind::NothingCached));
  EXPECT_EQ(cache, CatalogCache{});
}

TEST(CatalogKeep, NotModifiedRenewsOnlyTimeAndFreshness) {
  // A 304 keeps body and tag, stamps the new time and takes freshness from the new header;
  // stale-while-revalidate drops to 0 because this header lacks it, and changed is false.
  CatalogCache cache = held_cache();
  // The answer's own body and tag are not looked at.
  const auto outcome =
      apply_catalog_answer(cache, {304, "\"other\"", "max-age=120", "not json"}, kDomain, 9000);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.value(), (KeepOutcome{.changed = false, .dropped = 0}));
  EXPECT_EQ(cache.body, held_cache().body);
  EXPECT_EQ(cache.etag, held_cache().etag);
  EXPECT_EQ(cache.fetched_at_ms, 9000u);
  EXPECT_EQ(cache.max_age_s, 120u);
  EXPECT_EQ(cache.swr_s, 0u);
}

TEST(CatalogKeep, TheKeptBodyIsHeldReadAndA304KeepsTheReading) {
  CatalogCache cache = held_cache();
  ASSERT_TRUE(apply_catalog_answer(cache, {200, std::nullopt, std::nullopt, document_with(2)},
                                   kDomain, 1000)
                  .ok());
  // After a 200 the cache also holds a parsed document that finds entries by slug.
  ASSERT_NE(cache.document, nullptr);
  ASSERT_NE(cache.document->find_entry("app1"), nullptr);
  EXPECT_EQ(cache.document->find_entry("app1")->at("slug"), "app1");
  EXPECT_EQ(cache.document->find_entry("app2"), nullptr);
  // Copies the shared handle so the next step can check that the 304 keeps the same parsed
  // document instead of building a new one.
  const auto reading = cache.document;
  ASSERT_TRUE(
      apply_catalog_answer(cache, {304, std::nullopt, std::nullopt, ""}, kDomain, 2000).ok());
  EXPECT_EQ(cache.document, reading);
}

// ---- the cache file ----

TEST(CatalogFile, WritesMembersInFixedOrder) {
  // The file is an object whose members are always written in the order body, etag, fetched_at_ms,
  // max_age_s, swr_s; a missing body or tag is written as null, and the body is stored as a JSON
  // string holding the document text.
  EXPECT_EQ(catalog_cache_file_text(CatalogCache{}),
            R"({"body":null,"etag":null,"fetched_at_ms":0,"max_age_s":0,"swr_s":0})");
  EXPECT_EQ(catalog_cache_file_text(held_cache()),
            R"({"body":"{\"entries\":[]}","etag":"\"old\"","fetched_at_ms":1000,)"
            R"("max_age_s":300,"swr_s":30})");
}

TEST(CatalogFile, WrittenCacheReadsBack) {
  CatalogCache cache = held_cache();
  // Uses the largest 64-bit time and a body with non-ASCII text and a newline; reading the written
  // text must give an equal cache with its parsed document rebuilt.
  ASSERT_TRUE(apply_catalog_answer(
                  cache,
                  {200, "W/\"v1\"", "max-age=86400",
                   json{{"entries", json::array({good_entry()})}, {"t", "\xC3\xA9\n"}}.dump()},
                  kDomain, 18446744073709551615u)
                  .ok());
  const auto read = read_catalog_cache_file(catalog_cache_file_text(cache), kDomain);
  EXPECT_EQ(read, cache);
  ASSERT_TRUE(read && read->document);
  EXPECT_NE(read->document->find_entry("notes"), nullptr);
}

TEST(CatalogFile, KeepsTheStoredBodyAsItStands) {
  // Unsorted, spaced and with an entry the check would drop: the check only decides whether
  // the file is usable.
  const std::string body = R"({ "z": 1, "entries": [ {"slug": "Bad"} ] })";
  const std::string text = json{
      {"body", body},
      {"etag", nullptr},
      {"fetched_at_ms", 1},
      {"max_age_s", 100000},
      {"swr_s", 10000000}}.dump();
  // The stored body goes through the entry check only to decide whether the file is usable; its
  // text is kept exactly as stored.
  const auto cache = read_catalog_cache_file(text, kDomain);
  ASSERT_TRUE(cache.has_value());
  EXPECT_EQ(cache->body, body);
  EXPECT_EQ(cache->etag, std::nullopt);
  EXPECT_EQ(cache->fetched_at_ms, 1u);
  // Stored freshness is clamped to the same ceilings as the header parser: 100000 becomes 86400
  // and 10000000 becomes 604800.
  EXPECT_EQ(cache->max_age_s, 86400u);
  EXPECT_EQ(cache->swr_s, 604800u);
}

TEST(CatalogFile, AcceptedForms) {
  // Dumping a json string gives a quoted JSON literal of the document text, which is how the body
  // member is stored.
  const std::string body = json(R"({"entries":[]})").dump();
  // Accepted: the object form in any member order, with etag missing or null and extra members
  // ignored; the five-element array form in the written order; and white space around either.
  const std::vector<std::string> cases = {
      R"({"body":)" + body + R"(,"etag":"\"e\"","fetched_at_ms":1,"max_age_s":2,"swr_s":3})",
      R"({"swr_s":3,"max_age_s":2,"fetched_at_ms":1,"body":)" + body + "}",  // no etag
      R"({"body":)" + body + R"(,"etag":null,"fetched_at_ms":1,"max_age_s":2,"swr_s":3,"x":[]})",
      "[" + body + R"(,"\"e\"",1,2,3])",
      "[" + body + ",null,1,2,3]",
      " \n{\"body\":" + body + ",\"fetched_at_ms\":1,\"max_age_s\":2,\"swr_s\":3}\n",
  };
  for (const auto& text : cases) {
    const auto cache = read_catalog_cache_file(text, kDomain);
    ASSERT_TRUE(cache.has_value()) << text;
    EXPECT_EQ(cache->body, R"({"entries":[]})") << text;
    EXPECT_EQ(cache->fetched_at_ms, 1u);
    EXPECT_EQ(cache->max_age_s, 2u);
    EXPECT_EQ(cache->swr_s, 3u);
  }
}

TEST(CatalogFile, UnusableFilesGiveAnEmptyCache) {
  const std::string body = json(R"({"entries":[]})").dump();
  // Closes each object with the three numbers, so each case below only supplies the front part.
  const std::string tail = R"(,"fetched_at_ms":1,"max_age_s":2,"swr_s":3})";
  // Any of these makes the read give nullopt rather than a partial cache; unlike answers, a
  // repeated member refuses the file, and the stored body must still pass the cleaning rules.
  const std::vector<std::string> cases = {
      "",
      "null",
      R"("text")",
      // body missing, null or failing its check
      R"({"etag":null,"fetched_at_ms":1,"max_age_s":2,"swr_s":3})",
      R"({"body":null)" + tail,
      R"({"body":)" + json(document_with(1001)).dump() + tail,
      R"({"body":"not json")" + tail,
      R"({"body":"[]")" + tail,
      R"({"body":5)" + tail,
      // etag refused
      R"({"body":)" + body + R"(,"etag":"unquoted")" + tail,
      R"({"body":)" + body + R"(,"etag":7)" + tail,
      // numbers missing or not non-negative integers
      R"({"body":)" + body + R"(,"fetched_at_ms":1,"max_age_s":2})",
      R"({"body":)" + body + R"(,"fetched_at_ms":-1,"max_age_s":2,"swr_s":3})",
      R"({"body":)" + body + R"(,"fetched_at_ms":1.0,"max_age_s":2,"swr_s":3})",
      R"({"body":)" + body + R"(,"fetched_at_ms":"1","max_age_s":2,"swr_s":3})",
      R"({"body":)" + body + R"(,"fetched_at_ms":18446744073709551616,"max_age_s":2,"swr_s":3})",
      R"({"body":)" + body + R"(,"fetched_at_ms":1,"max_age_s":null,"swr_s":3})",
      // repeated member, trailing text, damage
      R"({"body":)" + body + R"(,"body":)" + body + tail,
      R"({"body":)" + body + R"(,"swr_s":3)" + tail,
      R"({"body":)" + body + tail + "x",
      R"({"body":)" + body + tail + "{}",
      R"({"body":)" + body + R"(,"fetched_at_ms":1,"max_age_s":2,"swr_s":3)",
      "\xEF\xBB\xBF{\"body\":" + body + tail,
      "{\"body\":" + body + ",\"etag\":\"\\\"\xFF\\\"\"" + tail,
      // array form with the wrong number of values or a missing body
      "[" + body + ",null,1,2]",
      "[" + body + ",null,1,2,3,4]",
      "[null,null,1,2,3]",
  };
  for (const auto& text : cases) {
    // The whole optional is compared, so even a cache with a missing body counts as a failure.
    EXPECT_EQ(read_catalog_cache_file(text, kDomain), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace corvella::core
