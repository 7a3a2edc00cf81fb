/*
 * Tests SchemeReply, a copyable handle whose copies share one finish callback. The first answer or
 * fail through any copy returns true and finishes the request; later ones return false. When the
 * last copy goes without an answer, the callback gets a failure carrying kSchemeReplyDropped. The
 * last test checks that SchemeRequest::header looks up names without regard to letter case.
 */
#include "application/scheme_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvella::fw {
namespace {

// Keeps every outcome the request was finished with.
struct Finished {
  // Outcomes in the order they came; more than one entry would mean the request was finished
  // twice.
  std::vector<SchemeOutcome> outcomes;
  SchemeReply::Finish finish() {
    // Captures this, so Finished must outlive every reply. Each test declares it outside the
    // replies' block for that reason.
    return [this](SchemeOutcome outcome) { outcomes.push_back(std::move(outcome)); };
  }
  // std::get throws if that outcome was a failure rather than a response.
  int status(std::size_t index) const { return std::get<SchemeResponse>(outcomes[index]).status; }
};

SchemeResponse response_of(int status) { return {status, {{"Vary", "Origin"}}, "body", {}}; }

TEST(SchemeReply, TheFirstAnswerFinishesTheRequestAndLaterOnesAreIgnored) {
  Finished finished;
  {
    SchemeReply reply(finished.finish());
    // The copy shares the reply's state, so answering through reply marks copy finished too.
    SchemeReply copy = reply;
    EXPECT_FALSE(reply.finished());
    EXPECT_TRUE(reply.answer(response_of(200)));
    EXPECT_TRUE(copy.finished());
    EXPECT_FALSE(copy.answer(response_of(500)));
    EXPECT_FALSE(reply.fail("too late"));
  }
  ASSERT_EQ(finished.outcomes.size(), 1u);
  EXPECT_EQ(finished.status(0), 200);
  const auto& response = std::get<SchemeResponse>(finished.outcomes[0]);
  EXPECT_EQ(response.body, "body");
  EXPECT_EQ(response.headers, (HeaderList{{"Vary", "Origin"}}));
}

TEST(SchemeReply, AReplyDroppedUnansweredFailsOnceTheLastCopyGoes) {
  Finished finished;
  {
    SchemeReply reply(finished.finish());
    { SchemeReply copy = reply; }
    EXPECT_TRUE(finished.outcomes.empty());
  }
  // The end of the block drops the last copy, which gives exactly one failure.
  ASSERT_EQ(finished.outcomes.size(), 1u);
  EXPECT_EQ(std::get<SchemeFailure>(finished.outcomes[0]).message, kSchemeReplyDropped);
}

TEST(SchemeReply, AFailureIsFinalToo) {
  Finished finished;
  {
    SchemeReply reply(finished.finish());
    EXPECT_TRUE(reply.fail("the body could not be read"));
    EXPECT_FALSE(reply.answer(response_of(200)));
  }
  ASSERT_EQ(finished.outcomes.size(), 1u);
  EXPECT_EQ(std::get<SchemeFailure>(finished.outcomes[0]).message, "the body could not be read");
}

TEST(SchemeReply, ThreadsRacingToAnswerFinishItOnce) {
  std::atomic<int> finishes = 0;
  std::atomic<int> winners = 0;
  {
    SchemeReply reply([&finishes](SchemeOutcome) { ++finishes; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // Each thread captures its own copy of the reply. Of the eight answers racing, exactly one
      // must win.
      threads.emplace_back([reply, i, &winners] {
        if (reply.answer(response_of(200 + i))) ++winners;
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(finishes.load(), 1);
  EXPECT_EQ(winners.load(), 1);
}

TEST(SchemeRequest, HeadersAreFoundWithoutRegardToLetterCase) {
  SchemeRequest request;
  // Two entries match "origin", and the first in list order is returned. Only whole names match:
  // "Origi" and "Origin2" do not.
  request.headers = {{"Content-Type", "text/plain"}, {"ORIGIN", "https://a"}, {"origin", "b"}};
  EXPECT_EQ(request.header("Origin"), "https://a");
  EXPECT_EQ(request.header("content-type"), "text/plain");
  EXPECT_EQ(request.header("Origin2"), std::nullopt);
  EXPECT_EQ(request.header("Origi"), std::nullopt);
}

}  // namespace
}  // namespace corvella::fw
