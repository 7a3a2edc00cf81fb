// A request body read up to a cap, without the main thread ever waiting on the stream.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <string>

#include "base/gobject_ptr.h"

namespace corvella::fw {

struct CappedBody {
  std::string bytes;    // empty when the body was cut or could not be read
  bool cut = false;     // longer than the cap: reading stopped one byte past it
  bool failed = false;  // the stream reported an error
};

// Reads `stream` to its end, never more than one byte past `cap`. What the stream has ready is
// read at once, so a small body held in memory is read before this returns and `done` runs inside
// the call; a body the stream is still receiving, a long one, or one from a stream that cannot
// say what is ready follows one main-loop turn per chunk. `done` runs once, on the main thread.
// Main thread.
void read_capped_body(GObjectPtr<GInputStream> stream, std::size_t cap,
                      std::function<void(CappedBody body)> done);

}  // namespace corvella::fw
