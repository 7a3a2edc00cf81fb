/*
 * Checks how the app host loads its state files. The plain text readers for grants, the handoff
 * token and the app account are tried on good and bad input. The built app's state is then checked
 * after its set-up has read each file from the test's data folder. Damaged files must load as
 * empty state and stay on disk byte for byte. Each file is read under its own size cap, tested by
 * padding valid content with spaces to exactly the cap and to one byte over.
 */
#include "host/state_loading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/app_host_state.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

TEST(StateLoading, GrantsKeepOnlyKnownCapabilitiesOfValidSlugs) {
  // Only "notes"/"camera" survives. "teleport" is not a known capability and "Granted" differs in
  // case from "granted", so both are dropped; "bad slug" is not a valid slug, and "chess" maps to
  // a string instead of an object, so they are dropped too.
  auto grants =
      read_grants_text(R"({"notes":{"camera":"granted","teleport":"denied","location":"Granted"},)"
                       R"("bad slug":{"camera":"denied"},"chess":"granted"})");
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants.begin()->first, (GrantKey{"notes", "camera"}));
  EXPECT_EQ(grants.begin()->second, GrantState::kGranted);
  // A JSON array, or text that does not parse, gives an empty map rather than an error.
  EXPECT_TRUE(read_grants_text("[1,2]").empty());
  EXPECT_TRUE(read_grants_text("{").empty());
}

TEST(StateLoading, HandoffFileNeedsATokenASpaceAndAnUnsignedTime) {
  const char* token = "v1.abcdefgh.ijklmnop.0";
  struct Case {
    std::string text;
    std::optional<std::uint64_t> received;
  };
  // A leading space and a plus sign are accepted. These are refused: a missing time, a bare sign,
  // a negative number, 18446744073709551616 (2^64, one past the largest uint64), and a token whose
  // middle part is shorter than in the accepted token.
  const Case cases[] = {
      {std::string(token) + " 1700000000000\n", 1700000000000},
      {std::string(" ") + token + " +42 ", 42},
      {std::string(token), std::nullopt},
      {std::string(token) + " +", std::nullopt},
      {std::string(token) + " -5", std::nullopt},
      {std::string(token) + " 18446744073709551616", std::nullopt},
      {"v1.short.ijklmnop.0 5", std::nullopt},
  };
  for (const auto& c : cases) {
    auto value = read_handoff_text(c.text);
    // Presence is compared first, with the input streamed on failure; every accepted case carries
    // the same token.
    ASSERT_EQ(value.has_value(), c.received.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(value->token, token);
      EXPECT_EQ(value->received_ms, *c.received);
    }
  }
}

TEST(StateLoading, AppAccountFile) {
  using Kind = AppAccountState::Kind;
  // A lone dash (trailing newline dropped) means no account, but two dashes are read as an account
  // id. Empty text, text with a space and 129 characters all give kUnknown.
  EXPECT_EQ(read_app_account_text("-\n").kind, Kind::kNone);
  EXPECT_EQ(read_app_account_text("--"), (AppAccountState{Kind::kAccount, "--"}));
  EXPECT_EQ(read_app_account_text("").kind, Kind::kUnknown);
  EXPECT_EQ(read_app_account_text("a b").kind, Kind::kUnknown);
  EXPECT_EQ(read_app_account_text(std::string(129, 'a')).kind, Kind::kUnknown);
}

TEST(StateLoading, TheSetUpReadsEveryStateFile) {
  testing::TestApp test;
  test.write_file("grants.json", R"({"notes":{"camera":"denied"}})");
  test.write_file("handoff", "v1.abcdefgh.ijklmnop.1 7");
  test.write_file("app-account", "user_1\n");
  test.write_file("catalog-cache.json",
                  R"({"body":"{\"entries\":[]}","etag":"\"e1\"","fetched_at_ms":5,)"
                  R"("max_age_s":999999,"swr_s":3})");
  auto& state = app_host_state(test.build());
  EXPECT_EQ(state.grants.lock().value()->size(), 1u);
  EXPECT_EQ((*state.handoff.lock().value())->received_ms, 7u);
  EXPECT_EQ(current_account(state).id, "user_1");
  auto cache = state.catalog.lock().value().get();
  EXPECT_EQ(cache.etag, "\"e1\"");
  // The stored max age of 999999 comes back clamped to 86400.
  EXPECT_EQ(cache.max_age_s, 86400u);
  // With state files present the flag reads false.
  EXPECT_FALSE(state.fresh_install);
  EXPECT_EQ(state.grants_path, test.data_dir() / "grants.json");
}

}  // namespace
}  // namespace corvella::apphost

namespace corvella::apphost {
namespace {

TEST(StateLoading, DamagedFilesGiveEmptyStateAndStayAsTheyWere) {
  testing::TestApp test;
  // Each file is damaged differently: grants JSON lacks its closing brace, the handoff starts with
  // two bytes above 0x7F, the account id has a "!", and the cache lacks max_age_s and swr_s. A
  // null etag by itself still loads, as the cap test shows.
  const std::pair<const char*, const char*> files[] = {
      {"grants.json", "{\"notes\":{\"camera\":\"granted\"}"},
      {"handoff", "\xff\xfe not text"},
      {"app-account", "alice!"},
      {"catalog-cache.json", R"({"body":"{\"entries\":[]}","etag":null,"fetched_at_ms":1})"},
  };
  for (const auto& [name, content] : files) test.write_file(name, content);
  auto& state = app_host_state(test.build());
  EXPECT_TRUE(state.grants.lock().value()->empty());
  EXPECT_FALSE(state.handoff.lock().value()->has_value());
  EXPECT_EQ(current_account(state).kind, AppAccountState::Kind::kUnknown);
  EXPECT_FALSE(state.catalog.lock().value()->body.has_value());
  // Loading must neither rewrite nor delete a damaged file.
  for (const auto& [name, content] : files) EXPECT_EQ(test.read_file(name), content) << name;
  // With no cached body, the catalog_cached command answers JSON null.
  EXPECT_EQ(test.call("catalog_cached").text, "null");
}

}  // namespace
}  // namespace corvella::apphost

namespace corvella::apphost {
namespace {

// Each state file is read under its own cap: filled with white space up to the cap it still
// loads, one byte more and it is refused while being read, as a damaged file is.
TEST(StateLoading, EachStateFileIsReadUnderItsCap) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t cap;
    // Reports whether the file's content reached the state; this differs for each file.
    std::function<bool(AppHostState&)> loaded;
  };
  const Case cases[] = {
      {"grants.json", R"({"notes":{"camera":"granted"}})", kGrantsFileCap,
       [](AppHostState& state) { return state.grants.lock().value()->size() == 1; }},
      {"handoff", "v1.abcdefgh.ijklmnop.1 7", kHandoffFileCap,
       [](AppHostState& state) { return state.handoff.lock().value()->has_value(); }},
      {"app-account", "user_1", kAppAccountFileCap,
       [](AppHostState& state) { return current_account(state).id == "user_1"; }},
      {"catalog-cache.json",
       R"({"body":"{\"entries\":[]}","etag":null,"fetched_at_ms":5,"max_age_s":1,"swr_s":3})",
       kCatalogCacheFileCap,
       [](AppHostState& state) { return state.catalog.lock().value()->body.has_value(); }},
  };
  for (const auto& c : cases) {
    for (std::size_t size : {c.cap, c.cap + 1}) {
      testing::TestApp test;
      // The content is padded with spaces up to `size`, so each content must be no longer than its
      // cap. At the cap the file loads; one byte over, it must fail as a damaged file does.
      test.write_file(c.name, c.content + std::string(size - c.content.size(), ' '));
      EXPECT_EQ(c.loaded(app_host_state(test.build())), size == c.cap) << c.name << " " << size;
    }
  }
  // The largest body the loader keeps, all escaped quotation marks, fits the catalogue's cap.
  std::string body = R"({"entries":[],"x":")";
  while (body.size() + 4 <= core::kCatalogMaxBodyBytes) body += "\\\"";
  body += R"("})";
  ASSERT_TRUE(core::clean_catalog_body(body, "corvella.page").ok());
  core::CatalogCache widest;
  widest.body = body;
  // The etag is 256 characters with its quotes, and every number is UINT64_MAX, the widest a
  // uint64 can print.
  widest.etag = "\"" + std::string(254, 'e') + "\"";
  widest.fetched_at_ms = widest.max_age_s = widest.swr_s = UINT64_MAX;
  // The body is stored as a JSON string, so each of its escapes grows again when written. This
  // checks the cap against that worst case.
  EXPECT_LE(core::catalog_cache_file_text(widest).size(), kCatalogCacheFileCap);
}

}  // namespace
}  // namespace corvella::apphost
