#include "base/result.h"

#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

Result<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return err(std::string("not a digit: ") + c);
  return c - '0';
}

Result<int, std::string> sum_of_two(const std::string& text) {
  CORVELLA_TRY(first, parse_digit(text.at(0)));
  CORVELLA_TRY(second, parse_digit(text.at(1)));
  return first + second;
}

Status<std::string> both_digits(const std::string& text) {
  CORVELLA_TRY_STATUS(parse_digit(text.at(0)));
  CORVELLA_TRY_STATUS(parse_digit(text.at(1)));
  return ok();
}

TEST(ResultTryTest, PassesValuesOnAndReturnsTheFirstError) {
  EXPECT_EQ(sum_of_two("34").value(), 7);
  EXPECT_EQ(sum_of_two("x4").error(), "not a digit: x");
  EXPECT_EQ(sum_of_two("3y").error(), "not a digit: y");
  EXPECT_TRUE(both_digits("12").ok());
  EXPECT_EQ(both_digits("1z").error(), "not a digit: z");
}

}  // namespace
}  // namespace corvella::core
