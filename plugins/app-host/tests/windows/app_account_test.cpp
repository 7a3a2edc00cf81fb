#include "windows/app_account.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_app.h"

namespace corvella::apphost {
namespace {

using testing::TestApp;

TEST(AppAccount, TheFileIsReplacedWholeAndAFailedWriteAnswersTheSystemsText) {
  TestApp test;
  test.build();
  EXPECT_EQ(test.call("app_account", {{"user", "alice_1"}}).text, "null");
  EXPECT_EQ(test.read_file("app-account"), "alice_1");
  EXPECT_EQ(test.call("app_account", {{"user", nullptr}}).text, "null");
  EXPECT_EQ(test.read_file("app-account"), "-");
  for (const auto& entry : std::filesystem::directory_iterator(test.data_dir()))
    EXPECT_EQ(entry.path().extension(), "") << entry.path();  // no temporary file is left

  std::filesystem::remove(test.data_dir() / "app-account");
  std::filesystem::create_directories(test.data_dir() / "app-account" / "occupied");
  auto failed = test.call("app_account", {{"user", "bob"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "Is a directory");
  // The new account is in force in memory all the same.
  EXPECT_EQ(test.call("app_account", {{"user", "bob"}}).text, "null");
}

TEST(AppAccount, TheClosingPauseHoldsNoCommandWorker) {
  TestApp test;
  fw::App& app = test.build();
  fw::WindowOptions options;
  options.label = "notes";
  options.url = "about:blank";
  ASSERT_TRUE(app.build_window(options));
  // More account changes than there are workers: each waits for the window-open lock or for the
  // 2.5 s pause of the first one.
  std::vector<std::shared_ptr<testing::PendingCall>> changes;
  for (int i = 0; i < 20; ++i)
    changes.push_back(test.start_call("app_account", {{"user", "user" + std::to_string(i)}}));
  auto quick = test.call("list_grants");
  EXPECT_TRUE(quick.ok) << quick.text;
  int answered_before = 0;
  for (auto& change : changes) answered_before += change->answered() ? 1 : 0;
  EXPECT_EQ(answered_before, 0);
  for (auto& change : changes) EXPECT_EQ(change->wait().text, "null");
  EXPECT_EQ(app.window("notes"), nullptr);
}

}  // namespace
}  // namespace corvella::apphost
