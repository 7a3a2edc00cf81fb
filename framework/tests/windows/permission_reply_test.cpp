/*
 * Checks that copies of one PermissionReply share a single decision. The first decide wins, and
 * later calls on any copy return false. When every copy goes away undecided, the callback runs
 * once, with false.
 */
#include "windows/permission_reply.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvella::fw {
namespace {

TEST(PermissionReply, TheFirstDecisionHoldsAndAnUndecidedRequestIsDenied) {
  std::vector<bool> decisions;
  auto keep = [&decisions](bool allowed) { decisions.push_back(allowed); };
  {
    PermissionReply reply(keep);
    PermissionReply copy = reply;
    EXPECT_TRUE(reply.decide(true));
    EXPECT_TRUE(copy.decided());
    EXPECT_FALSE(copy.decide(false));
  }
  EXPECT_EQ(decisions, std::vector<bool>{true});
  {
    // Both dropped and its copy end undecided, yet only one false is added.
    PermissionReply dropped(keep);
    PermissionReply copy = dropped;
  }
  EXPECT_EQ(decisions, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace corvella::fw
