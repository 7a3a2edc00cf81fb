// File steps shared by the crash log and the usage files: capped appends of one line and reads
// that treat a missing file as empty. Their whole rewrites go through write_state_file
// (base/state_files.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

struct AppendLine {
  // A file larger than this takes no further line; a file of exactly this size still does.
  std::uintmax_t cap_bytes = 0;
  mode_t create_mode = 0666;  // before the process's umask
  bool sync_data = false;     // flush the file's data to disk before closing
};

// Appends the line in one append-mode write, after a line feed when the file does not end with
// one (a line torn by a killed writer). Nothing is reported: a file above the cap, a failed open
// and a failed write each drop the line. A missing file, or one whose size cannot be read, does
// not stop the append.
void append_line_capped(const std::filesystem::path& path, std::string_view line,
                        const AppendLine& how);

// True when the open file (opened for reading too) is empty or its last byte is a line feed, and
// also when it cannot be read.
// Uses only async-signal-safe calls.
bool ends_at_line_boundary(int fd);

// Removes the file; a missing file is no failure.
Status<std::string> remove_if_present(const std::filesystem::path& path);

// What a read of a record file takes at most: the appends stop at a few hundred KiB (the crash log
// at 64 KiB, the usage log at 256 KiB plus one line) and the taken usage list holds 200 records.
inline constexpr std::size_t kMaxRecordFileBytes = 1 << 20;

// The file's first `max_bytes` bytes (all of it when shorter); a missing or unreadable file gives
// the empty text. A line cut at the cap is unreadable to its reader, and what lies beyond is left
// where it is. The bytes are not checked for UTF-8 here: each line is judged on its own by its
// reader, so one damaged line cannot hide the others.
std::string read_text_or_empty(const std::filesystem::path& path,
                               std::size_t max_bytes = kMaxRecordFileBytes);

}  // namespace corvella::core
