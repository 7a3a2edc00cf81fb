/*
 * Checks that CatalogDocument::read counts a body as usable only when it is exactly one JSON
 * object whose entries member is an array, with a repeated name settled by its last value. It also
 * checks that find_entry returns the first object entry whose slug string matches.
 */
#include "apps/catalog_document.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::core {
namespace {

TEST(CatalogDocument, UsableOnlyAsAnObjectWithAnEntriesArray) {
  const struct {
    std::string body;
    bool usable;
  } cases[] = {
      {R"({"entries":[]})", true},
      {R"({"entries":[],"entries":{}})", false},  // a repeated name keeps its last value
      {R"({"entries":{},"entries":[]})", true},
      {"", false},
      {"not json", false},
      {"[]", false},
      {R"({"entries":{}})", false},
      {R"({"other":[]})", false},
      {R"({"entries":[]} trailing)", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CatalogDocument::read(c.body)->usable(), c.usable) << c.body;
}

TEST(CatalogDocument, FindsTheFirstObjectEntryWithTheSlug) {
  // The bare string "notes" and the numeric slug are skipped, so the first match is the entry with
  // n equal to 1. The later entry with n equal to 2 is never returned.
  const auto document = CatalogDocument::read(
      R"({"entries":["notes",{"slug":5},{"slug":"notes","n":1},{"slug":"notes","n":2}]})");
  const nlohmann::json* found = document->find_entry("notes");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->at("n"), 1);
  EXPECT_EQ(document->find_entry("chess"), nullptr);
  EXPECT_EQ(CatalogDocument::read("[]")->find_entry("notes"), nullptr);
}

}  // namespace
}  // namespace corvella::core
