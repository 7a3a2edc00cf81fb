// Temporary files of the whole-file writers: where a new file content waits, flushed, until one
// rename puts it in place.
//
// Every write has a temporary file of its own, named after its target so that it can be found
// again: the target's name, ".corvella-", the writer's process id, "-", a number counted per
// process, and ".tmp" ("grants.json" -> "grants.json.corvella-4711-3.tmp"). The writer holds an
// advisory lock on the open file from its creation until the rename, so a writer killed midway
// leaves a file that a later start can recognise as nobody's: its process is gone and its lock
// is free.
//
// A name alone proves nothing in folders that other programs and the person write to as well
// (the configuration folder, the folder a download is saved to): anyone may call a file
// "Report.corvella-12-3.tmp". So while a temporary file has a name, the process keeps a note of
// it in a folder of the shell's own (note_temp_files_in): one file per temporary file, named
// "<pid>-<n>" like it and holding its full path, made before the temporary file gets its name and
// removed after the name is gone. A start removes exactly the noted files of writers that ended.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"

namespace corvella::core {

// The name of a new temporary file for a target of that name, with the next number of this
// process. A target name so long that the whole would not fit a file name is cut first.
std::string writer_temp_name(std::string_view target_name);

// Which temporary files a sweep takes as the writers' own.
struct TempSweep {
  // Also the names that earlier versions of the shell gave their temporary files, "<stem>.<pid>-
  // <n>.tmp", when the stem begins with this text ("" in folders that only the shell writes to).
  // Nothing: only the names of writer_temp_name.
  std::optional<std::string> earlier_stem_prefix;
  // In folders that others write to as well: only the names of targets that begin with this text
  // (the shell's own entries, which no one else names so) count at all. Nothing: every target.
  std::optional<std::string> target_prefix;
};

// The process id that a writer's temporary file name carries; nothing for every other name.
std::optional<pid_t> temp_file_writer(std::string_view name, const TempSweep& sweep = {});

// The process id that a name's digits carry, as writers write them: digits without a sign, of a
// process id's range; nothing for every other text.
std::optional<pid_t> process_id_of(std::string_view digits);

// True when no process has the id any more (as far as this process can see).
bool process_has_ended(pid_t pid);

// Removes the writers' temporary files in the folder that no live writer owns: the process
// named in the file name has ended and no process holds the file's lock. Files of this process,
// links, folders and every other name stay. Answers how many files were removed; a folder that
// cannot be read removes nothing.
std::size_t remove_stale_temp_files(const std::filesystem::path& folder,
                                    const TempSweep& sweep = {});

// Makes this process note each temporary file it names in `folder` (created, mode 0700);
// nothing: no more notes. Set at start, before the writers run. A note that cannot be made does
// not stop the write.
void note_temp_files_in(std::optional<std::filesystem::path> folder);

// Removes the temporary files noted in `folder` whose writer has ended and whose lock is free,
// wherever they lie, with their notes; a note whose file is gone goes too. Notes of running
// processes, and of files someone still holds locked, stay. Answers how many files were removed.
std::size_t remove_noted_temp_files(const std::filesystem::path& folder);

// One writer's temporary file, created and locked; removed again unless it was moved over its
// target. Errors are errno values.
class TempFile {
 public:
  // Creates a file of writer_temp_name(target_name) in the folder, alone (an existing name is
  // never reused), with the permission bits `mode` when given (set before any byte is written,
  // whatever the file-creation mask), else 0666 less the mask.
  static Result<TempFile, int> create(const std::filesystem::path& folder,
                                      std::string_view target_name, std::optional<mode_t> mode);

  // As create, but the file has no name in the folder until move_to gives it one just before the
  // rename, so a writer killed while writing leaves nothing behind. Where the file system cannot
  // make such files, a named one as create makes.
  static Result<TempFile, int> create_unnamed(const std::filesystem::path& folder,
                                              std::string_view target_name,
                                              std::optional<mode_t> mode);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Where the file is; empty while it has no name.
  const std::filesystem::path& path() const { return path_; }

  // Writes all bytes and flushes them to disk, so that the rename that follows never makes an
  // empty or cut file visible after a crash.
  Status<int> write_and_sync(std::string_view bytes);

  // Writes all bytes; for content that arrives in pieces, flushed at the end with sync().
  Status<int> write(std::string_view bytes);
  Status<int> sync();

  // Renames the file over the target, still holding its lock (an unnamed file first gets its
  // name beside the target's folder). After success nothing is left to remove.
  Status<int> move_to(const std::filesystem::path& target);

 private:
  // The note of one named temporary file; removed with this object.
  class Note {
   public:
    Note() = default;
    explicit Note(std::filesystem::path path) : path_(std::move(path)) {}
    Note(Note&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Note& operator=(Note&& other) noexcept;
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;
    ~Note();

   private:
    std::filesystem::path path_;
  };

  TempFile(UniqueFd fd, std::filesystem::path folder, std::string target_name);
  static Result<Note, int> make_note(std::uint64_t number, const std::filesystem::path& temp_path);
  Status<int> lock_and_set_mode(std::optional<mode_t> mode);
  // Gives an unnamed file its temporary name in its folder.
  Status<int> link_name();

  UniqueFd fd_;
  std::filesystem::path folder_;
  std::string target_name_;
  std::filesystem::path path_;
  Note note_;
  bool moved_ = false;
};

}  // namespace corvella::core
