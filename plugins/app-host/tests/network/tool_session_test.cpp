#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_app.h"

namespace corvella::apphost {
namespace {

// The cookie store answers on the main loop. While the test thread, which runs that loop, does
// not turn it, the store never answers: the command must still answer, with the reason.
TEST(ToolSession, ACookieStoreThatNeverAnswersDoesNotHoldTheCommand) {
  testing::TestApp test;
  test.build();
  auto pending = test.start_call("tool_session_state");
  ASSERT_TRUE(pending);
  // Bounded by the number of looks, not by a time that is asserted.
  for (int look = 0; look < 3000 && !pending->answered(); ++look)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(pending->answered()) << "tool_session_state waited for the store without a limit";
  auto result = pending->wait();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, "the web engine did not answer within 5 s");

  // With the loop turning, the store answers.
  auto answered = test.call("tool_session_state");
  EXPECT_TRUE(answered.ok);
  EXPECT_EQ(answered.text, R"({"present":false})");
}

}  // namespace
}  // namespace corvella::apphost
