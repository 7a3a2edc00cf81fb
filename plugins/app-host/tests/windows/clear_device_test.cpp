#include "windows/clear_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "test_app.h"

namespace corvella::apphost {
namespace {

constexpr const char* kNoAnswerLine =
    "app-host: could not confirm that the website data was cleared: the web engine did not answer "
    "within 5 s\n";

// The web engine answers the clearing on the main loop. While the test thread, which runs that
// loop, does not turn it, the request is never even started: the command must answer anyway.
TEST(ClearDevice, AnEngineThatNeverAnswersDoesNotHoldTheCommand) {
  testing::TestApp test;
  test.build();
  ::testing::internal::CaptureStderr();
  auto pending = test.start_call("clear_device");
  ASSERT_TRUE(pending);
  // Bounded by the number of looks, not by a time that is asserted.
  for (int look = 0; look < 3000 && !pending->answered(); ++look)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool answered = pending->answered();
  std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answered) << "clear_device waited for the engine without a limit";
  auto result = pending->wait();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.text, "null");
  EXPECT_EQ(printed, kNoAnswerLine);

  // With the loop turning, the engine answers (the late request too) and nothing is printed.
  ::testing::internal::CaptureStderr();
  auto cleared = test.call("clear_device");
  printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.text, "null");
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace corvella::apphost
