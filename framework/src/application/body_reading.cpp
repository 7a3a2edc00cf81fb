#include "application/body_reading.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace corvella::fw {
namespace {

// One asynchronous read: a turn of the main loop for each.
constexpr gsize kBodyChunk = 64 * 1024;
// Read at once before the main loop gets its turn back: the longest message a page posts to a
// scheme of ours fits several times, and copying it from memory takes well under a millisecond.
constexpr std::size_t kReadAtOnce = 256 * 1024;
// One read of what is ready, into the stack.
constexpr std::size_t kReadyPiece = 16 * 1024;

// One body being read: travels from one step to the next.
struct BodyRead {
  GObjectPtr<GInputStream> stream;
  std::size_t cap;
  std::function<void(CappedBody body)> done;
  CappedBody body;
};

enum class Step { kEnd, kCut, kLater, kFailed };

void finish(std::unique_ptr<BodyRead> read, Step step) {
  read->stream = {};
  if (step != Step::kEnd) read->body.bytes.clear();
  read->body.cut = step == Step::kCut;
  read->body.failed = step == Step::kFailed;
  read->done(std::move(read->body));
}

// Never more than one byte past the cap: that byte is enough to know the body is too long.
std::size_t room_left(const BodyRead& read) { return read.cap + 1 - read.body.bytes.size(); }

// Reads what the stream has ready now, up to kReadAtOnce. kLater when the stream cannot tell
// what is ready, has nothing yet or has more than one step takes.
Step read_what_is_ready(BodyRead& read) {
  auto* stream = G_IS_POLLABLE_INPUT_STREAM(read.stream.get())
                     ? G_POLLABLE_INPUT_STREAM(read.stream.get())
                     : nullptr;
  if (!stream || !g_pollable_input_stream_can_poll(stream)) return Step::kLater;
  std::array<char, kReadyPiece> piece;
  for (std::size_t taken = 0; taken < kReadAtOnce;) {
    std::size_t wanted = std::min(piece.size(), room_left(read));
    GError* raw_error = nullptr;
    gssize count =
        g_pollable_input_stream_read_nonblocking(stream, piece.data(), wanted, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (count < 0)
      return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) ? Step::kLater
                                                                              : Step::kFailed;
    if (count == 0) return Step::kEnd;
    read.body.bytes.append(piece.data(), static_cast<std::size_t>(count));
    if (read.body.bytes.size() > read.cap) return Step::kCut;
    taken += static_cast<std::size_t>(count);
  }
  return Step::kLater;
}

void read_on(std::unique_ptr<BodyRead> read);

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* raw_error = nullptr;
  auto bytes = GBytesPtr::adopt(
      g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!bytes) return finish(std::move(read), Step::kFailed);
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  if (size == 0) return finish(std::move(read), Step::kEnd);
  read->body.bytes.append(chunk, size);
  if (read->body.bytes.size() > read->cap) return finish(std::move(read), Step::kCut);
  read_on(std::move(read));
}

void read_on(std::unique_ptr<BodyRead> read) {
  Step step = read_what_is_ready(*read);
  if (step != Step::kLater) return finish(std::move(read), step);
  gsize wanted = std::min<gsize>(kBodyChunk, room_left(*read));
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, wanted, G_PRIORITY_DEFAULT, nullptr, on_chunk_read,
                                  read.release());
}

}  // namespace

void read_capped_body(GObjectPtr<GInputStream> stream, std::size_t cap,
                      std::function<void(CappedBody body)> done) {
  read_on(std::unique_ptr<BodyRead>(new BodyRead{std::move(stream), cap, std::move(done), {}}));
}

}  // namespace corvella::fw
