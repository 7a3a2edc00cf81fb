/*
 * Tests the state-file writers and readers. write_state_file and write_atomically replace a file
 * through a temporary file and a rename, so readers see either the old or the new whole content.
 * write_staged builds the file in a staging folder on the target's file system and renames it over
 * the target. copy_file_replacing copies into a file with no name in the folder until it is whole.
 * Reads are capped by size and accept only regular files, optionally only UTF-8. read_state_file
 * moves an oversized file aside under a timestamped name. Races between threads, and with a forked
 * process, must never show a torn file.
 */
#include "base/state_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/temp_files.h"
#include "temp_folder.h"

namespace corvella::core {
namespace {
namespace fs = std::filesystem;

using StateFilesTest = testing::TempFolderTest;

// Both writes go to a path whose parents do not exist yet. Afterwards the folder holds only the
// target, so neither write left its temporary file.
TEST_F(StateFilesTest, WritesThroughTheTemporaryFileAndCreatesParents) {
  const fs::path target = dir_ / "a" / "b" / "grants.json";
  ASSERT_TRUE(write_state_file(target, "{\"x\":1}").ok());
  EXPECT_EQ(slurp(target), "{\"x\":1}");
  ASSERT_TRUE(write_state_file(target, "{}").ok());
  EXPECT_EQ(slurp(target), "{}");
  for (const auto& entry : fs::directory_iterator(dir_ / "a" / "b"))
    EXPECT_EQ(entry.path(), target) << entry.path();
}

TEST_F(StateFilesTest, AGivenModeHoldsWhateverTheFileCreationMask) {
  // With mask 0002, the file written without a mode comes out 0664 (0666 masked). The explicit
  // 0644 is applied exactly, so a given mode is not filtered through the mask.
  const mode_t old_mask = ::umask(0002);
  auto written = write_state_file(dir_ / "corvella.desktop", "[Desktop Entry]\n", 0644);
  auto plain = write_state_file(dir_ / "grants.json", "{}");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok() && plain.ok());
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "corvella.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  ASSERT_EQ(::stat((dir_ / "grants.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST_F(StateFilesTest, FailedRenameKeepsTheOldTargetAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "handoff";
  fs::create_directories(target / "occupied");  // a non-empty folder cannot be renamed over
  auto written = write_state_file(target, "token 1");
  ASSERT_FALSE(written.ok());
  // The error is the system message for the failed rename (EISDIR), and the folder at the target
  // is untouched.
  EXPECT_EQ(written.error(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(target / "occupied"));
  // Each write has a temporary file of its own, so one left behind would never be reused.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path(), target) << entry.path();
}

TEST_F(StateFilesTest, ReportsTheSystemErrorWhenTheParentCannotBeMade) {
  // A regular file stands where a parent folder must be created, so making the parents fails. Only
  // a non-empty message is required.
  put(dir_ / "plain", "x");
  auto written = write_state_file(dir_ / "plain" / "grants.json", "{}");
  ASSERT_FALSE(written.ok());
  EXPECT_FALSE(written.error().empty());
}

// Each writer writes a payload made of one repeated letter with a length of its own; a torn or
// mixed file shows as a wrong length or a second letter.
bool is_one_whole_write(const std::string& content) {
  // A read that returns empty content, such as one that finds no file, counts as bad.
  if (content.empty()) return false;
  const char letter = content.front();
  if (letter < 'a' || letter > 'h') return false;
  // The length encodes the letter: 'a' is 20000, 'c' is 20000+2*3001=26002 and 'h' is 41007. A mix
  // of two payloads fails either the length or the one-letter check.
  const std::size_t expected = 20000 + static_cast<std::size_t>(letter - 'a') * 3001;
  return content.size() == expected && content.find_first_not_of(letter) == std::string::npos;
}

TEST_F(StateFilesTest, ConcurrentWritersOfOnePathNeverLeaveAMixedFile) {
  const fs::path target = dir_ / "usage.known";
  // The target is made whole before the reader starts, so its first reads find a valid file.
  ASSERT_TRUE(write_state_file(target, std::string(20000, 'a')).ok());
  std::atomic<bool> writing{true};
  std::atomic<int> bad_reads{0};
  std::thread reader([&] {
    while (writing.load()) {
      if (!is_one_whole_write(slurp(target))) ++bad_reads;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      // Writer t uses letter 'a'+t and length 20000+t*3001, matching is_one_whole_write's formula.
      const std::string payload(20000 + static_cast<std::size_t>(t) * 3001, char('a' + t));
      for (int i = 0; i < 150; ++i) {
        if (!write_state_file(target, payload).ok()) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // The reader is stopped only after every writer has joined, so its reads overlap all 1200
  // writes.
  writing.store(false);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_TRUE(is_one_whole_write(slurp(target)));
  // No file with the fixed name usage.tmp is left beside the target.
  EXPECT_FALSE(fs::exists(dir_ / "usage.tmp"));
}

// Two shells racing on one data folder (the single-instance check lost, or two sessions of one
// user) must not share a temporary file either: a reader in a third thread only ever sees whole
// files, whichever writer the shell uses.
TEST_F(StateFilesTest, WritersInTwoProcessesNeverLeaveAMixedOrMissingFile) {
  using Writer = Status<std::string> (*)(const fs::path&, std::string_view);
  struct Case {
    const char* name;
    Writer write;
    // When set, the target is a symlink to name.real, and the writer must replace the real file
    // while the link stays a link.
    bool through_link;
  };
  const Case cases[] = {
      {"grants.json", [](const fs::path& p, std::string_view b) { return write_state_file(p, b); },
       false},
      {"mimeapps.list", write_atomically, true},
  };
  for (const auto& c : cases) {
    const fs::path target = dir_ / c.name;
    const fs::path real = c.through_link ? dir_ / (std::string(c.name) + ".real") : target;
    put(real, std::string(20000, 'a'));
    if (c.through_link) fs::create_symlink(real.filename(), target);
    // The child writes 23001-byte 'b' payloads and the parent writes 20000-byte 'a' payloads, 300
    // of each, while a thread in the parent reads the target.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string payload(20000 + 3001, 'b');
      int failures = 0;
      // The exit status reports whether all of the child's writes succeeded. _exit skips the
      // forked copy's static destructors and test teardown.
      for (int i = 0; i < 300; ++i) failures += c.write(target, payload).ok() ? 0 : 1;
      ::_exit(failures == 0 ? 0 : 1);
    }
    std::atomic<bool> writing{true};
    std::atomic<int> bad_reads{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
      while (writing.load()) {
        bad_reads += is_one_whole_write(slurp(target)) ? 0 : 1;
        ++reads;
      }
    });
    const std::string payload(20000, 'a');
    int failures = 0;
    for (int i = 0; i < 300; ++i) failures += c.write(target, payload).ok() ? 0 : 1;
    int status = 0;
    // The reader stops only after the child has exited, so its reads overlap both processes'
    // writes.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    writing.store(false);
    reader.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": the other failed";
    EXPECT_EQ(failures, 0) << c.name;
    EXPECT_EQ(bad_reads.load(), 0) << c.name << " in " << reads.load() << " reads";
    // The content is checked on the real file, which is the one a linked target has replaced.
    EXPECT_TRUE(is_one_whole_write(slurp(real))) << c.name;
    if (c.through_link) {
      EXPECT_TRUE(fs::is_symlink(target)) << c.name;
    }
  }
  // Across both cases, no entry left in the folder parses as a writer's temporary file.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(temp_file_writer(entry.path().filename().string())) << entry.path();
}

// The chain link2 → link1 → real.desktop is followed to the real file. Both links stay links, 0640
// is kept, and the folder holds exactly three entries, so no temporary file remains.
TEST_F(StateFilesTest, WriteAtomicallyFollowsLinksAndKeepsPermissionBits) {
  const fs::path real = dir_ / "real.desktop";
  put(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("real.desktop", dir_ / "link1");
  fs::create_symlink(dir_ / "link1", dir_ / "link2");
  ASSERT_TRUE(write_atomically(dir_ / "link2", "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link2"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link1"));
  EXPECT_EQ(slurp(real), "new");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

TEST_F(StateFilesTest, WriteAtomicallyCreatesAMissingFileAndRefusesLinkLoops) {
  ASSERT_TRUE(write_atomically(dir_ / "mimeapps.list", "[Default Applications]\n").ok());
  EXPECT_EQ(slurp(dir_ / "mimeapps.list"), "[Default Applications]\n");
  // The two links point at each other. Writing through them must fail rather than loop.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  EXPECT_FALSE(write_atomically(dir_ / "loop-a", "x").ok());
}

TEST_F(StateFilesTest, AStagedWriteUsesTheFirstStagingFolderOnTheTargetsFileSystem) {
  const fs::path desktop = dir_ / "Desktop";
  const fs::path staging = dir_ / "staging";
  fs::create_directories(desktop);
  fs::create_directories(staging);
  const fs::path copy = desktop / "entry.desktop";
  put(copy, "old");
  ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
  // A missing folder comes first and is passed over for the next one in the list.
  std::vector<fs::path> folders{dir_ / "missing"};
  // A folder of another file system cannot take the rename; the next one is tried.
  struct stat here {
  }, shm{};
  // /dev/shm is added only when it is writable and on another device than the test folder, so the
  // fallback past a folder on another file system is actually exercised.
  if (::stat("/dev/shm", &shm) == 0 && ::stat(dir_.c_str(), &here) == 0 &&
      here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0)
    folders.push_back("/dev/shm");
  folders.push_back(staging);
  // The given 0755 replaces the copy's earlier 0600.
  ASSERT_TRUE(write_staged(copy, "[Desktop Entry]\n", 0755, folders).ok());
  EXPECT_EQ(slurp(copy), "[Desktop Entry]\n");
  struct stat info {};
  ASSERT_EQ(::stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // The staging folder is empty and /dev/shm holds no staged name for this entry, so the staged
  // file was renamed into place.
  EXPECT_TRUE(fs::is_empty(staging));
  for (const auto& entry : fs::directory_iterator("/dev/shm"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("entry.desktop.corvella-"));

  // With an empty folder list, the write fails with a fixed message.
  auto refused = write_staged(desktop / "other.desktop", "x", 0755, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no staging folder");
  // With only a missing folder, the error is that folder's system error.
  const std::vector<fs::path> gone{dir_ / "missing"};
  EXPECT_EQ(write_staged(desktop / "other.desktop", "x", 0755, gone).error(),
            "No such file or directory");
  // The failed staged writes left nothing in Desktop beside the first entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(desktop), fs::directory_iterator()), 1);
}

TEST_F(StateFilesTest, CappedReadRefusesLargeMissingAndSpecialFiles) {
  const fs::path file = dir_ / "state.json";
  put(file, "12345");
  // The cap is inclusive: 5 bytes pass a cap of 5 and fail a cap of 4 with TooLarge, and a cap of
  // SIZE_MAX is accepted.
  EXPECT_EQ(read_file_capped(file, 5).value(), "12345");
  EXPECT_EQ(read_file_capped(file, SIZE_MAX).value(), "12345");
  EXPECT_EQ(read_file_capped(file, 4).error().kind, ReadFailure::TooLarge);
  EXPECT_EQ(read_file_capped(dir_ / "missing", 10).error().kind, ReadFailure::NotFound);
  EXPECT_EQ(read_file_capped(dir_, 10).error().kind, ReadFailure::NotRegular);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // A FIFO is refused as not regular, like a folder.
  EXPECT_EQ(read_file_capped(dir_ / "fifo", 10).error().kind, ReadFailure::NotRegular);
  put(file, "");
  // An empty file under a cap of 0 reads as an empty string.
  EXPECT_EQ(read_file_capped(file, 0).value(), "");
}

TEST_F(StateFilesTest, Utf8ReadRefusesOtherBytes) {
  const fs::path file = dir_ / "app-account";
  // A valid two-byte UTF-8 sequence is accepted. The next file ends in a lone lead byte with no
  // continuation, which is refused.
  put(file, "caf\xc3\xa9");
  EXPECT_EQ(read_utf8_file_capped(file, 100).value(), "caf\xc3\xa9");
  put(file, "caf\xe9");
  EXPECT_EQ(read_utf8_file_capped(file, 100).error().kind, ReadFailure::NotUtf8);
}

TEST_F(StateFilesTest, AStateFileOverItsCapIsKeptAsideNotLost) {
  const fs::path file = dir_ / "grants.json";
  // A fixed time makes the aside names predictable.
  const std::uint64_t now = 1700000000;
  const std::string at_cap(10, 'a');
  put(file, at_cap);
  // A file exactly at the cap is read as usual, with no notice.
  auto read = read_state_file(file, 10, now);
  EXPECT_EQ(read.text, at_cap);
  EXPECT_EQ(read.notice, std::nullopt);

  // Twice in one second: the second file takes the next name, and the first stays as it was.
  const std::string names[] = {"grants.json.too-large-1700000000",
                               "grants.json.too-large-1700000000-2"};
  for (int round = 0; round < 2; ++round) {
    // Round 0 writes 12 bytes ending in '0', 2 over the cap of 10. It is renamed to
    // ...-1700000000, and round 1, in the same second, gets the -2 suffix.
    const std::string over = std::string(11, 'a') + std::to_string(round);
    put(file, over);
    read = read_state_file(file, 10, now);
    EXPECT_EQ(read.text, std::nullopt);
    EXPECT_EQ(read.notice, file.string() + " is larger than 10 bytes: kept aside as " +
                               (dir_ / names[round]).string() + "; starting empty");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(slurp(dir_ / names[round]), over);
  }
  // The second move aside did not overwrite the first file.
  EXPECT_EQ(slurp(dir_ / names[0]), std::string(11, 'a') + "0");

  // Other failures leave the file where it is, with nothing to say.
  put(file, "caf\xe9");
  read = read_state_file(file, 10, now);
  EXPECT_EQ(read.text, std::nullopt);
  EXPECT_EQ(read.notice, std::nullopt);
  EXPECT_TRUE(fs::exists(file));
  read = read_state_file(dir_ / "missing", 10, now);
  EXPECT_EQ(read.text, std::nullopt);
  EXPECT_EQ(read.notice, std::nullopt);
}

}  // namespace
}  // namespace corvella::core

namespace corvella::core {
namespace {

// Fixture whose helper lists the folder's names other than the one kept, to find leftovers of a
// copy.
class CopyReplacingTest : public StateFilesTest {
 protected:
  // The names in the folder other than `keep`: partial copies left behind.
  std::vector<std::string> others(const std::string& keep) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(CopyReplacingTest, ReplacesTheTargetWholeWithTheGivenMode) {
  // 3·2^18+17 = 786449 bytes.
  const std::string payload(3 * (1 << 18) + 17, 'n');  // more than one piece
  put(dir_ / "staged", payload);
  put(dir_ / "saved.bin", "old");
  // The source stays as it was, the target gets 0640, and only the two named files remain.
  ASSERT_TRUE(copy_file_replacing(dir_ / "staged", dir_ / "saved.bin", 0640).ok());
  EXPECT_EQ(slurp(dir_ / "saved.bin"), payload);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "saved.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(slurp(dir_ / "staged"), payload);
  EXPECT_EQ(others("saved.bin"), (std::vector<std::string>{"staged"}));
}

TEST_F(CopyReplacingTest, TheTargetStaysTheOldFileUntilTheCopyIsWhole) {
  const fs::path source = dir_ / "source";
  // A FIFO as the source lets the test decide when the copy can finish.
  ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  put(dir_ / "saved.bin", "old content");
  // Starts as an error, so a copier that never assigns cannot pass.
  Status<std::string> copied = err(std::string("not run"));
  std::thread copier([&] { copied = copy_file_replacing(source, dir_ / "saved.bin", 0644); });
  {
    // The writer closes at the end of this block, giving the copy its end of file.
    std::ofstream writer(source, std::ios::binary);
    // The flush returns once the copy has read all but a pipe's worth of the first half.
    writer << std::string(1 << 20, 'a') << std::flush;
    // Half written: the old file is whole where it was, and the copy grows with no name in the
    // folder, so a copy cut short here would leave nothing beside the file.
    EXPECT_EQ(slurp(dir_ / "saved.bin"), "old content");
    EXPECT_EQ(others("saved.bin"), (std::vector<std::string>{"source"}));
    writer << std::string(1 << 20, 'b');
  }
  // The join returns once the second megabyte of 'b' has been copied and renamed over the target.
  copier.join();
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(slurp(dir_ / "saved.bin"), std::string(1 << 20, 'a') + std::string(1 << 20, 'b'));
  EXPECT_EQ(others("saved.bin"), (std::vector<std::string>{"source"}));
}

TEST_F(CopyReplacingTest, FollowsLinksToTheFileTheyName) {
  // The link stays a link, and the file it names gets the new content.
  put(dir_ / "staged", "new");
  put(dir_ / "real.txt", "old");
  fs::create_symlink("real.txt", dir_ / "link.txt");
  ASSERT_TRUE(copy_file_replacing(dir_ / "staged", dir_ / "link.txt", 0600).ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(slurp(dir_ / "real.txt"), "new");
}

TEST_F(CopyReplacingTest, AFailedCopyKeepsTheTargetAndLeavesNothing) {
  put(dir_ / "saved.bin", "old");
  // A missing source leaves the target unchanged and no other file behind.
  EXPECT_FALSE(copy_file_replacing(dir_ / "missing", dir_ / "saved.bin", 0644).ok());
  EXPECT_EQ(slurp(dir_ / "saved.bin"), "old");
  EXPECT_TRUE(others("saved.bin").empty());
  put(dir_ / "staged", "new");
  // A target in a missing folder fails with a non-empty message.
  const auto no_folder = copy_file_replacing(dir_ / "staged", dir_ / "none" / "saved.bin", 0644);
  ASSERT_FALSE(no_folder.ok());
  EXPECT_FALSE(no_folder.error().empty());
  // A copy whose rename fails (a folder holds the name) removes its temporary file.
  fs::create_directory(dir_ / "taken");
  EXPECT_FALSE(copy_file_replacing(dir_ / "staged", dir_ / "taken", 0644).ok());
  EXPECT_EQ(others("saved.bin").size(), 2u);  // "staged" and "taken"
}

}  // namespace
}  // namespace corvella::core
