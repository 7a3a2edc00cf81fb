/*
 * Implements the line appends and tolerant reads of record_files.h on plain POSIX calls.
 * append_line_capped checks the size, opens the file for appending, puts a line feed first when
 * ends_at_line_boundary finds a torn last line, and writes once. read_text_or_empty wraps
 * read_file_start and turns every failure into empty text.
 */
#include "base/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/state_files.h"
#include "base/unique_fd.h"

namespace corvella::core {
namespace {

std::string os_error_text(int error_number) { return std::strerror(error_number); }

}  // namespace

bool ends_at_line_boundary(int fd) {
  struct stat info {};
  // A size of zero, or a size fstat cannot give, counts as a boundary. pread takes the last byte
  // without moving the offset, and a failed read also answers true.
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) return true;
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n';
}

void append_line_capped(const std::filesystem::path& path, std::string_view line,
                        const AppendLine& how) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 &&
      static_cast<std::uintmax_t>(info.st_size) > how.cap_bytes) {
    return;
  }
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, how.create_mode));
  if (!fd.valid()) return;
  // A line cut short by a killed writer would swallow this one: start on a line of its own.
  std::string whole;
  if (!ends_at_line_boundary(fd.get())) {
    whole.reserve(line.size() + 1);
    whole.push_back('\n');
    whole.append(line);
    line = whole;
  }
  // One write request, so lines of concurrent writers never interleave.
  (void)!::write(fd.get(), line.data(), line.size());
  if (how.sync_data) {
    while (::fdatasync(fd.get()) != 0 && errno == EINTR) {
    }
  }
}

Status<std::string> remove_if_present(const std::filesystem::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return ok();
  return err(os_error_text(errno));
}

std::string read_text_or_empty(const std::filesystem::path& path, std::size_t max_bytes) {
  auto read = read_file_start(path, max_bytes);
  return read ? std::move(read).value() : std::string();
}

}  // namespace corvella::core
