/*
 * Runs UserActivation through scripted sequences of input notes and take calls, and compares the
 * yes or no answer of each take with the expected list. The cases set the rules: a take succeeds
 * only within 5000 ms of the latest input. One input grants one step. Granted steps come at least
 * 1000 ms apart. An older input never moves the latest one back.
 */
#include "windows/user_activation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvella::core {
namespace {

using std::chrono::milliseconds;

// Every test time sits 1,000,000 ms past the clock's zero, so at(0) is a real, nonzero instant.
UserActivation::Instant at(int ms) { return UserActivation::Instant(milliseconds(1'000'000 + ms)); }

struct Event {
  char kind;  // 'i' the person's input, 't' a step out of the window
  int ms;
};

// The answers of the steps, in order.
std::vector<bool> steps(const std::vector<Event>& events) {
  // A fresh activation for each sequence, so no case sees input from another.
  UserActivation activation;
  std::vector<bool> answers;
  for (const auto& event : events) {
    if (event.kind == 'i') {
      activation.note_input(at(event.ms));
    } else {
      // Only takes record an answer; inputs just change the activation's state.
      answers.push_back(activation.take(at(event.ms)));
    }
  }
  return answers;
}

TEST(UserActivationTest, StepsOutRestOnTheLatestInputAndComeAtMostOnceASecond) {
  struct Case {
    std::string name;
    std::vector<Event> events;
    std::vector<bool> answers;
  };
  // Trace of the refused-step case: input at 0 and a take at 0 give true. Input at 200 and a take
  // at 500 give false, because that is under a second after the grant. A take at 1200 gives true,
  // because it is 1000 ms after the grant and 1000 ms after the input at 200.
  const std::vector<Case> cases = {
      {"no input: a page alone never steps out", {{'t', 0}, {'t', 2000}}, {false, false}},
      {"a click, then the step at once", {{'i', 0}, {'t', 0}}, {true}},
      {"click, fetch, then go (within five seconds)", {{'i', 0}, {'t', 5000}}, {true}},
      {"too late after the click", {{'i', 0}, {'t', 5001}}, {false}},
      {"one click is one step: a flood gets the first",
       {{'i', 0}, {'t', 10}, {'t', 20}, {'t', 1500}, {'t', 3000}},
       {true, false, false, false}},
      {"a second click a moment later waits for the second to pass",
       {{'i', 0}, {'t', 0}, {'i', 300}, {'t', 300}, {'t', 999}, {'t', 1000}},
       {true, false, false, true}},
      {"a refused step keeps the activation it found",
       {{'i', 0}, {'t', 0}, {'i', 200}, {'t', 500}, {'t', 1200}},
       {true, false, true}},
      {"held keys repeat, steps still come once a second",
       {{'i', 0}, {'t', 0}, {'i', 30}, {'t', 30}, {'i', 60}, {'t', 60}, {'i', 1000}, {'t', 1000}},
       {true, false, false, true}},
      {"an input older than the latest changes nothing",
       {{'i', 4000}, {'i', 0}, {'t', 8000}},
       {true}},
  };
  // The case name goes into the failure message so a mismatch names its sequence.
  for (const auto& c : cases) EXPECT_EQ(steps(c.events), c.answers) << c.name;
}

}  // namespace
}  // namespace corvella::core
