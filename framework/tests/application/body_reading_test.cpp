/*
 * Tests read_capped_body, which reads a stream into a CappedBody and calls back once with the
 * bytes and the cut and failed flags. read_all starts a read, records whether the callback already
 * ran before the call returned, then spins the main loop until it does. The cases cover in-memory
 * streams on each side of the cap, a stream that is not pollable, a socket fed by two separate
 * writes, and a stream whose every read fails.
 */
#include "application/body_reading.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "dialog_test_support.h"

namespace corvella::fw {
namespace {

using testing::run_until;

// A stream whose every read fails, and which cannot say what is ready.
struct FailingStream {
  // The parent instance comes first so GObject can treat this as a GInputStream.
  GInputStream parent;
};
struct FailingStreamClass {
  GInputStreamClass parent_class;
};
// Defines failing_stream_get_type and ties it to the class and instance init functions below.
G_DEFINE_TYPE(FailingStream, failing_stream, G_TYPE_INPUT_STREAM)

gssize failing_read(GInputStream*, void*, gsize, GCancellable*, GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "gone");
  return -1;
}
void failing_stream_class_init(FailingStreamClass* type) {
  // Only the read function is replaced, so each read sets a broken-pipe error and returns -1.
  G_INPUT_STREAM_CLASS(type)->read_fn = failing_read;
}
void failing_stream_init(FailingStream*) {}

GObjectPtr<GInputStream> memory_stream(const std::string& bytes) {
  auto held = GBytesPtr::adopt(g_bytes_new(bytes.data(), bytes.size()));
  return GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(held.get()));
}

// The same bytes behind a stream that cannot say what is ready.
GObjectPtr<GInputStream> unpollable_stream(const std::string& bytes) {
  auto memory = memory_stream(bytes);
  // Wrapping the memory stream in a buffered stream hides its pollability. The check guards that
  // premise, which the non-pollable cases rely on.
  auto stream = GObjectPtr<GInputStream>::adopt(g_buffered_input_stream_new(memory.get()));
  EXPECT_FALSE(G_IS_POLLABLE_INPUT_STREAM(stream.get()));
  return stream;
}

struct Outcome {
  std::optional<CappedBody> body;
  bool done_within_the_call = false;
};

Outcome read_all(GObjectPtr<GInputStream> stream, std::size_t cap) {
  // The outcome is shared because the callback may run later inside run_until; the lambda's copy
  // keeps it alive.
  auto outcome = std::make_shared<Outcome>();
  read_capped_body(std::move(stream), cap,
                   [outcome](CappedBody body) { outcome->body = std::move(body); });
  // True only if the callback already ran before read_capped_body returned.
  outcome->done_within_the_call = outcome->body.has_value();
  EXPECT_TRUE(run_until([&] { return outcome->body.has_value(); }));
  return *outcome;
}

TEST(BodyReading, ReadyBodiesAreReadAtOnceAndEveryBodyUpToOneBytePastTheCap) {
  const std::string small(60, 's');
  const std::string long_body(600 * 1024, 'l');
  struct Case {
    const char* what;
    GObjectPtr<GInputStream> stream;
    std::size_t cap;
    std::string bytes;
    bool cut;
    bool at_once;
  };
  // A body of exactly 1024 bytes is kept whole, while 1025 bytes is cut and its bytes dropped. A
  // 600 KiB body is not done at once: with a 4 MiB cap it needs several reads, and with a 500 KiB
  // cap it is cut on a later turn.
  Case cases[] = {
      {"a small body in memory", memory_stream(small), 1024, small, false, true},
      {"an empty body", memory_stream(""), 1024, "", false, true},
      {"a body of exactly the cap", memory_stream(std::string(1024, 'c')), 1024,
       std::string(1024, 'c'), false, true},
      {"a byte over the cap", memory_stream(std::string(1025, 'c')), 1024, "", true, true},
      {"far over the cap", memory_stream(long_body), 1024, "", true, true},
      {"longer than one step reads", memory_stream(long_body), 4 << 20, long_body, false, false},
      {"a long body cut on a later turn", memory_stream(long_body), 500 * 1024, "", true, false},
      {"a stream that cannot say what is ready", unpollable_stream(small), 1024, small, false,
       false},
      {"the same, over the cap", unpollable_stream(small), 10, "", true, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A second reference keeps the stream reachable after read_all takes c.stream, so its position
    // can be checked.
    GObjectPtr<GInputStream> kept = c.stream;
    Outcome outcome = read_all(std::move(c.stream), c.cap);
    ASSERT_TRUE(outcome.body);
    EXPECT_EQ(outcome.body->bytes, c.bytes);
    EXPECT_EQ(outcome.body->cut, c.cut);
    EXPECT_FALSE(outcome.body->failed);
    EXPECT_EQ(outcome.done_within_the_call, c.at_once);
    // Seekable memory streams show that reading stops by cap + 1 bytes. For example, with cap 1024
    // a 600 KiB body is read no further than offset 1025, just enough to know it is over.
    if (G_IS_SEEKABLE(kept.get())) {
      EXPECT_LE(g_seekable_tell(G_SEEKABLE(kept.get())), static_cast<goffset>(c.cap + 1));
    }
  }
}

TEST(BodyReading, ABodyStillArrivingIsReadAsItComes) {
  int ends[2];
  // A socket pair stays open until the writing end closes, so the body arrives in pieces.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  auto socket = GObjectPtr<GSocket>::adopt(g_socket_new_from_fd(ends[0], nullptr));
  ASSERT_TRUE(socket);
  auto connection = GObjectPtr<GSocketConnection>::adopt(
      g_socket_connection_factory_create_connection(socket.get()));
  auto* input = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));

  auto outcome = std::make_shared<std::optional<CappedBody>>();
  read_capped_body(GObjectPtr<GInputStream>::retain(input), 1024,
                   [outcome](CappedBody body) { *outcome = std::move(body); });
  // Nothing has been written yet, so the callback cannot run within the call.
  EXPECT_FALSE(outcome->has_value());  // nothing has come yet
  ASSERT_EQ(write(ends[1], "first ", 6), 6);
  // A tenth of a second passes without an outcome, because the end of the body has not come.
  EXPECT_FALSE(run_until([&] { return outcome->has_value(); }, G_USEC_PER_SEC / 10));
  ASSERT_EQ(write(ends[1], "second", 6), 6);
  // Closing the writing end gives end of stream, which finishes the body.
  close(ends[1]);
  ASSERT_TRUE(run_until([&] { return outcome->has_value(); }));
  EXPECT_EQ((*outcome)->bytes, "first second");
  EXPECT_FALSE((*outcome)->cut);
  EXPECT_FALSE((*outcome)->failed);
}

TEST(BodyReading, AStreamThatFailsGivesAFailureAndNoBytes) {
  auto stream = GObjectPtr<GInputStream>::adopt(
      G_INPUT_STREAM(g_object_new(failing_stream_get_type(), nullptr)));
  Outcome outcome = read_all(std::move(stream), 1024);
  ASSERT_TRUE(outcome.body);
  EXPECT_TRUE(outcome.body->failed);
  EXPECT_FALSE(outcome.body->cut);
  EXPECT_EQ(outcome.body->bytes, "");
}

}  // namespace
}  // namespace corvella::fw
