// Whole-file reads with a byte cap, and whole-file writes that replace a file in one rename.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

// Writes a state file: creates the parent folders, writes the bytes to a temporary file of this
// write's own beside the target (base/temp_files.h), flushes it to disk and renames it over the
// target. The error is the operating system's error text; a failed write leaves no temporary
// file. Writers of the same target inside this process take turns, and writers in other processes
// never share a temporary file, so the file always holds one whole write, the one that finished
// last. The file gets the permission bits `mode` when given, else 0666 less the file-creation
// mask.
Status<std::string> write_state_file(const std::filesystem::path& target, std::string_view bytes,
                                     std::optional<mode_t> mode = std::nullopt);

// Replaces a file that may be reached through symbolic links: follows them and writes the final
// path as write_state_file does (no folder is created), the new file taking the old one's
// permission bits.
Status<std::string> write_atomically(const std::filesystem::path& target, std::string_view bytes);

// Writes a file into a folder that must never show a partly written or a temporary file (the
// user's desktop): the temporary file is written in the first of the staging folders that lies on
// the target's file system, gets the permission bits `mode` before its first byte, and is renamed
// over the target. A staging folder that is missing, unwritable or on another file system is
// passed over; the error is the last folder's, or "no staging folder" without any.
Status<std::string> write_staged(const std::filesystem::path& target, std::string_view bytes,
                                 mode_t mode, std::span<const std::filesystem::path> staging);

// Replaces `target` with a copy of `source`, read in pieces, so files of any size are copied:
// the copy goes to an unnamed temporary file of its own in the target's folder (final path
// resolved through symbolic links, as write_atomically does), gets the permission bits `mode`, is
// flushed to disk, named (base/temp_files.h) and renamed over the target. Until the rename the
// target is the old file; after it, the whole new one. A copy that fails leaves no temporary
// file, nor does one cut short by the end of the process (on file systems without unnamed files
// the named one it leaves is noted for the next start to remove).
Status<std::string> copy_file_replacing(const std::filesystem::path& source,
                                        const std::filesystem::path& target, mode_t mode);

// Flushes the folder's entries to disk, so that a rename in it lasts through a power cut ("" is
// the working folder). A folder that cannot be flushed is no reason to fail a file that is
// already in place, so nothing is answered.
void sync_folder(const std::filesystem::path& folder);

enum class ReadFailure { NotFound, NotRegular, TooLarge, Io, NotUtf8 };

struct ReadError {
  ReadFailure kind;
  std::string message;
};

// The whole content of a regular file of at most max_bytes bytes. A larger file is refused
// without reading it all. SIZE_MAX means no cap.
Result<std::string, ReadError> read_file_capped(const std::filesystem::path& path,
                                                std::size_t max_bytes);

// The first max_bytes bytes of a regular file, all of it when shorter; what lies beyond is not
// read. For files whose readers judge each line on its own.
Result<std::string, ReadError> read_file_start(const std::filesystem::path& path,
                                               std::size_t max_bytes);

// As read_file_capped, and the content must be UTF-8.
Result<std::string, ReadError> read_utf8_file_capped(const std::filesystem::path& path,
                                                     std::size_t max_bytes);

// A state file of the shell's own, as its reader at start takes it.
struct StateFileRead {
  // Nothing when the file is missing, unreadable, not UTF-8 or over the cap.
  std::optional<std::string> text;
  // Set only for a file over the cap: one line saying where it went, or why it stayed.
  std::optional<std::string> notice;
};

// Reads a UTF-8 state file of at most max_bytes bytes. A larger one would be replaced by the next
// write of the empty state its reader starts from instead, so it is moved aside first (see
// keep_oversized_aside) and the notice says so.
StateFileRead read_state_file(const std::filesystem::path& path, std::size_t max_bytes,
                              std::uint64_t unix_seconds);
StateFileRead read_state_file(const std::filesystem::path& path, std::size_t max_bytes);

// Renames the file to "<name>.too-large-<unix seconds>" beside it; a name taken already gets
// "-2", "-3", ... added, as no file is ever replaced. Answers the new path, or the operating
// system's error text.
Result<std::filesystem::path, std::string> keep_oversized_aside(const std::filesystem::path& path,
                                                                std::uint64_t unix_seconds);

}  // namespace corvella::core
