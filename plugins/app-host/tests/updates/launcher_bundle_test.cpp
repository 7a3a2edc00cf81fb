/*
 * Checks that launcher_ready, called as the launcher on a fresh test app, answers the JSON text
 * false.
 */
#include "updates/launcher_bundle.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace corvella::apphost {
namespace {

using testing::TestApp;

TEST(Dispatcher, LauncherReadyIsFalseWithoutBundleUpdates) {
  TestApp test;
  EXPECT_EQ(test.call("launcher_ready").text, "false");
}

}  // namespace
}  // namespace corvella::apphost
