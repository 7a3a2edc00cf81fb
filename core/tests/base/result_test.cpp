/*
 * Exercises Result, Status and the early-return macros. CORVELLA_TRY binds a success value or
 * returns the error from the enclosing function, and CORVELLA_TRY_STATUS only checks. The _OR
 * forms first pass the error through a mapper. A mapper may return a plain error value, a ready
 * Err or a whole Result, and may be a lambda or an overload set chosen by error type. A table runs
 * each variant against one good and one bad input.
 */
#include "base/result.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

Result<int, std::string> parse_digit(char c) {
  // The failing character is appended, so 'x' gives "not a digit: x".
  if (c < '0' || c > '9') return err(std::string("not a digit: ") + c);
  // The int converts to a success Result, so '3' gives 3.
  return c - '0';
}

Result<int, std::string> sum_of_two(const std::string& text) {
  // On "x4" this returns at once and the second character is never parsed. On "34", first is 3,
  // second is 4, and the sum is 7.
  CORVELLA_TRY(first, parse_digit(text.at(0)));
  CORVELLA_TRY(second, parse_digit(text.at(1)));
  return first + second;
}

Status<std::string> both_digits(const std::string& text) {
  // The parsed value is dropped; only a failure matters, and it returns from both_digits with the
  // same error text.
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

struct BadChar {
  char c;
};

Result<int, BadChar> read_digit(char c) {
  if (c < '0' || c > '9') return err(BadChar{c});
  return c - '0';
}

Result<char, std::string> read_letter(char c) {
  if (c < 'a' || c > 'z') return err(std::string(1, c));
  return c;
}

// An overload set: the mapper is picked by the error's type.
std::string describe(BadChar bad) { return std::string("not a digit: ") + bad.c; }
std::string describe(const std::string& text) { return "not a letter: " + text; }

Err<std::string> refused(BadChar bad) { return err(std::string("refused ") + bad.c); }

// Value and error types coincide, so a mapped error must not come back as a value.
using Text = Result<std::string, std::string>;

// Returns a whole Text holding an error. Because value and error are both std::string, the macro
// must keep it an error rather than take its string as a value.
Text rejected(BadChar bad) { return err(std::string("rejected ") + bad.c); }

Text pair_with_plain_mapper(const std::string& text) {
  // describe is chosen by error type: the BadChar overload here, and the std::string overload for
  // read_letter's error on the next check.
  CORVELLA_TRY_OR(digit, read_digit(text.at(0)), describe);
  CORVELLA_TRY_OR(letter, read_letter(text.at(1)), describe);
  return std::to_string(digit) + letter;
}

Text pair_with_ready_err(const std::string& text) {
  CORVELLA_TRY_OR(digit, read_digit(text.at(0)), refused);
  return std::to_string(digit) + text.at(1);
}

Text pair_with_ready_result(const std::string& text) {
  CORVELLA_TRY_OR(digit, read_digit(text.at(0)), rejected);
  return std::to_string(digit) + text.at(1);
}

Text pair_with_lambda(const std::string& text) {
  CORVELLA_TRY_OR(digit, read_digit(text.at(0)),
                  [](BadChar bad) { return std::string("lambda ") + bad.c; });
  return std::to_string(digit) + text.at(1);
}

Text pair_checked_by_status(const std::string& text) {
  CORVELLA_TRY_STATUS_OR(read_digit(text.at(0)), describe);
  CORVELLA_TRY_STATUS_OR(read_letter(text.at(1)), describe);
  return text;
}

TEST(ResultTryTest, MapsTheErrorBeforeReturningIt) {
  struct Case {
    const char* mapper;
    std::function<Text(const std::string&)> pair;
    std::string bad_digit;  // what "x4" fails with
  };
  const std::vector<Case> cases = {
      {"plain error", pair_with_plain_mapper, "not a digit: x"},
      {"ready Err", pair_with_ready_err, "refused x"},
      {"ready Result", pair_with_ready_result, "rejected x"},
      {"lambda", pair_with_lambda, "lambda x"},
      {"status", pair_checked_by_status, "not a digit: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapper);
    // "4q" passes every variant: digit 4, then 'q' (checked as a letter or taken as is), gives
    // "4q".
    auto good = c.pair("4q");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), "4q");
    auto bad = c.pair("x4");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), c.bad_digit);
  }
  // "44" passes the digit and fails the letter. read_letter's error "4" reaches the std::string
  // describe and becomes "not a letter: 4".
  EXPECT_EQ(pair_with_plain_mapper("44").error(), "not a letter: 4");
  EXPECT_EQ(pair_checked_by_status("44").error(), "not a letter: 4");
}

}  // namespace
}  // namespace corvella::core
