// Whole-file reads with a byte cap, and whole-file writes that replace a file in one rename.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

// Writes a state file: creates the parent folders, writes the bytes to a sibling temporary file
// of this write's own (writer_temp_path), flushes it to disk and renames it over the target. The
// error is the operating system's error text; a failed write leaves no temporary file. Writers of
// the same target inside this process take turns, and writers in other processes never share a
// temporary file, so the file always holds one whole write, the one that finished last.
Status<std::string> write_state_file(const std::filesystem::path& target, std::string_view bytes);

// The temporary file of one write_state_file call: the target with its extension replaced by the
// process id, "-", a number counted per process, and "tmp" ("grants.json" -> "grants.4711-3.tmp");
// nothing for a path without a file name ("", ".", "..", "folder/").
std::optional<std::filesystem::path> writer_temp_path(const std::filesystem::path& target);

// The target with its extension replaced by "tmp" ("grants.json" -> "grants.tmp", "handoff" ->
// "handoff.tmp"), the fixed temporary name of a file that only one writer at a time rewrites;
// nothing for a path without a file name.
std::optional<std::filesystem::path> state_temp_path(const std::filesystem::path& target);

// Writes the bytes to `temp`, flushes them to disk and renames it over `target`. `temp` is created,
// or truncated when it exists; with `exclusive` an existing one fails the write instead. The error
// is the operating system's message; the temporary file of a failed step stays.
Status<std::string> replace_through(const std::filesystem::path& temp,
                                    const std::filesystem::path& target, std::string_view bytes,
                                    bool exclusive = false);

// Replaces a file that may be reached through symbolic links: follows them, writes the final
// path + ".corvella", gives it the old file's permission bits and renames it over the final path.
Status<std::string> write_atomically(const std::filesystem::path& target, std::string_view bytes);

// Replaces `target` with a copy of `source`, read in pieces, so files of any size are copied:
// the copy goes to a temporary file of its own beside the target (final path resolved through
// symbolic links, as write_atomically does), named "." + the target's name + ".partial-" and six
// random characters, gets the permission bits `mode`, is flushed to disk and renamed over the
// target. Until the rename the target is the old file; after it, the whole new one. A copy that
// fails leaves no temporary file; one cut short by the end of the process leaves its temporary
// file, hidden, beside an intact target.
Status<std::string> copy_file_replacing(const std::filesystem::path& source,
                                        const std::filesystem::path& target, mode_t mode);

enum class ReadFailure { NotFound, NotRegular, TooLarge, Io, NotUtf8 };

struct ReadError {
  ReadFailure kind;
  std::string message;
};

// The whole content of a regular file of at most max_bytes bytes. A larger file is refused
// without reading it all. SIZE_MAX means no cap.
Result<std::string, ReadError> read_file_capped(const std::filesystem::path& path,
                                                std::size_t max_bytes);

// As read_file_capped, and the content must be UTF-8.
Result<std::string, ReadError> read_utf8_file_capped(const std::filesystem::path& path,
                                                     std::size_t max_bytes);

}  // namespace corvella::core
