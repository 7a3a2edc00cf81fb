/*
 * Checks that the account storage key depends on both the account and the app, and that the
 * account script comes out with every placeholder replaced by a string literal, or empty for an
 * unreadable account.
 */
#include "apps/account_storage.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// Dereferences unchecked, so every text passed here must parse as a slug.
AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

TEST(AccountStorageTest, StorageKeyIsPerAccountAndApp) {
  // The same account gets a different key for each app; the expected keys are fixed values.
  EXPECT_EQ(app_account_storage_key("alice_1", slug("notes")),
            "ede38f3798e4f69cb2f5876377bd310584e93cf38424516eaa9734f346841418");
  EXPECT_EQ(app_account_storage_key("alice_1", slug("u-4bc9")),
            "3fb3189f5f8bb96b78af7e500dca95f5302f6274f4d3775a0a3c1bb51e418c4c");
  EXPECT_EQ(WindowAccount::signed_in("alice_1", slug("notes")).storage_key,
            app_account_storage_key("alice_1", slug("notes")));
}

TEST(AccountStorageTest, ScriptIsFilledWithLiterals) {
  const AppSlug notes = slug("notes");
  EXPECT_EQ(app_account_script(WindowAccount::unreadable(), notes), "");

  const std::string out = app_account_script(WindowAccount::signed_out(), notes);
  EXPECT_NE(out.find("var account = null;"), std::string::npos);
  EXPECT_NE(out.find("var shareCache = \"corvella-share-inbox\";"), std::string::npos);
  EXPECT_NE(out.find("var slug = \"notes\";"), std::string::npos);
  // Each placeholder must be gone from the filled script yet present in the template, so the check
  // cannot pass merely because the template lacks it.
  for (const char* placeholder : {"__ACCOUNT__", "__SHARE_CACHE__", "__SLUG__"}) {
    EXPECT_EQ(out.find(placeholder), std::string::npos) << placeholder;
    EXPECT_NE(account_script_template().find(placeholder), std::string_view::npos) << placeholder;
  }

  const WindowAccount in = WindowAccount::signed_in("bob", notes);
  EXPECT_NE(app_account_script(in, notes).find("var account = \"" + in.storage_key + "\";"),
            std::string::npos);

  // Whatever a key holds, it stays one string literal.
  const WindowAccount odd{.state = WindowAccount::State::kSignedIn,
                          .storage_key = "\";alert(1);//__SLUG__"};
  const std::string filled = app_account_script(odd, notes);
  // The "__SLUG__" inside the key survives, so text already spliced in is not searched again for
  // placeholders.
  EXPECT_NE(filled.find("var account = \"\\\";alert(1);//__SLUG__\";"), std::string::npos);
}

}  // namespace
}  // namespace corvella::core
