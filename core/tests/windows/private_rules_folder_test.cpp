/*
 * Tests the private folders the shell makes for compiled frame rules, each named from the program
 * identifier, -frame-rules-, the owner's process id and a six-character suffix. The owner parser
 * must accept only that exact shape. create must make a locked, owner-only folder. The sweep may
 * remove only real folders whose owner has ended and whose lock is free. The seam runs test code
 * between a folder's making and its locking, to show that create retries under a new name when a
 * sweep wins that race and gives up after repeated losses.
 */
#include "windows/private_rules_folder.h"
#include "windows/private_rules_folder_seam.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "temp_folder.h"

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdentifier = "page.corvella.shell";

TEST(PrivateRulesFolderTest, OwnerFromTheName) {
  struct Case {
    std::string name;
    std::optional<pid_t> owner;
  };
  // A name parses only as identifier, -frame-rules-, a decimal id with no sign or leading zero
  // that fits pid_t, a hyphen and six letters or digits. So 4711-a1B2c3 gives 4711, while 0471,
  // 99999999999 and a five- or seven-character suffix give nothing.
  const Case cases[] = {
      {"page.corvella.shell-frame-rules-4711-a1B2c3", 4711},
      {"page.corvella.shell-frame-rules-1-zzzzzz", 1},
      {"page.corvella.shell-frame-rules-a1B2c3", std::nullopt},  // no process id
      {"page.corvella.shell-frame-rules-4711-a1B2c", std::nullopt},
      {"page.corvella.shell-frame-rules-4711-a1B2c3d", std::nullopt},
      {"page.corvella.shell-frame-rules-4711-a1.2c3", std::nullopt},
      {"page.corvella.shell-frame-rules-0471-a1B2c3", std::nullopt},
      {"page.corvella.shell-frame-rules--1-a1B2c3", std::nullopt},
      {"page.corvella.shell-frame-rules-99999999999-a1B2c3", std::nullopt},  // past pid_t
      {"other.app-frame-rules-4711-a1B2c3", std::nullopt},
      {"page.corvella.shell.beta-frame-rules-4711-a1B2c3", std::nullopt},
      {"page.corvella.shell-frame-rulez-4711-a1B2c3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(private_rules_folder_owner(c.name, kIdentifier), c.owner) << c.name;
}

class PrivateRulesSweepTest : public testing::TempFolderTest {
 protected:
  // A process id that no process has any more.
  static pid_t ended_pid() {
    // Forks a child that exits at once and reaps it, so the id belongs to no running process
    // unless the system reuses it.
    const pid_t child = ::fork();
    // _exit skips the parent's exit handlers and buffered output in the child.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }

  fs::path folder_of(pid_t pid, std::string_view unique = "abc123") const {
    return dir_ / (std::string(kIdentifier) + "-frame-rules-" + std::to_string(pid) + "-" +
                   std::string(unique));
  }

  // Whether a lock on the folder is held: another open of it cannot take one.
  static bool is_locked(const fs::path& folder) {
    // flock locks belong to the open file description, so a second open in this same process
    // conflicts with a lock the folder object holds.
    const UniqueFd other(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // An open that fails counts as not locked.
    return other.valid() && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(PrivateRulesSweepTest, OwnFolderIsLockedAndGoesWhenRemoved) {
  auto folder = PrivateRulesFolder::create(dir_, kIdentifier);
  ASSERT_TRUE(folder);
  const fs::path path = folder->path();
  EXPECT_EQ(path.parent_path(), dir_);
  EXPECT_EQ(private_rules_folder_owner(path.filename().string(), kIdentifier), ::getpid());
  // Only owner read, write and search; group and others get nothing.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(is_locked(path));
  // The sweep returns how many folders it removed. This process's own live, locked folder counts
  // zero.
  EXPECT_EQ(sweep_private_rules_folders(dir_, kIdentifier), 0);
  EXPECT_TRUE(fs::exists(path));
  std::move(*folder).remove();
  EXPECT_FALSE(fs::exists(path));
  // create fails when the parent folder does not exist.
  EXPECT_FALSE(PrivateRulesFolder::create(dir_ / "missing", kIdentifier));
}

TEST_F(PrivateRulesSweepTest, OnlyFoldersOfEndedShellsGo) {
  const pid_t ended = ended_pid();
  // Ended shells' folders, one with compiled rules in it.
  fs::create_directory(folder_of(ended));
  fs::create_directory(folder_of(ended, "xyz789"));
  fs::create_directory(folder_of(ended, "xyz789") / "rules");
  // A live process (this one, as a parent of a shell would be) and a lock still held (a shell
  // in another process namespace): both stay.
  fs::create_directory(folder_of(::getppid()));
  fs::create_directory(folder_of(ended, "locked"));
  // The lock is taken through a separate descriptor held open across the first sweep. Closing it
  // frees the folder for the second sweep.
  const int held = ::open(folder_of(ended, "locked").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // Not folders of this kind: a file, a link to a folder, another program's name.
  put(folder_of(ended, "file00"), "x");
  fs::create_directory(dir_ / "target");
  fs::create_directory_symlink(dir_ / "target", folder_of(ended, "link00"));
  fs::create_directory(dir_ / ("other.app-frame-rules-" + std::to_string(ended) + "-abc123"));

  // Two go: both ended folders, including the one with a rules folder inside, so removal reaches
  // the contents.
  EXPECT_EQ(sweep_private_rules_folders(dir_, kIdentifier), 2);
  ::close(held);
  std::vector<std::string> kept = {
      folder_of(::getppid()).filename().string(),
      folder_of(ended, "file00").filename().string(),
      folder_of(ended, "link00").filename().string(),
      folder_of(ended, "locked").filename().string(),
      "other.app-frame-rules-" + std::to_string(ended) + "-abc123",
      "target",
  };
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names(), kept);
  // Once its lock is let go, the last ended shell's folder goes too.
  EXPECT_EQ(sweep_private_rules_folders(dir_, kIdentifier), 1);
  // A missing parent folder sweeps as zero rather than failing.
  EXPECT_EQ(sweep_private_rules_folders(dir_ / "missing", kIdentifier), 0);
}

// A start in another process namespace sees the id a new folder's name carries as ended, and
// may sweep in the moment between the folder's making and its lock.
TEST_F(PrivateRulesSweepTest, CreateMakesAnotherFolderWhenTheFirstIsTakenBeforeItsLock) {
  // The ended id is passed to create as its own, so sweeps see each fresh folder as an ended
  // shell's.
  const pid_t ended = ended_pid();
  UniqueFd held(-1);
  // Each hook sweeps exactly one folder: the freshly made, still unlocked one.
  const auto sweep = [&] { EXPECT_EQ(sweep_private_rules_folders(dir_, kIdentifier), 1); };
  const struct {
    const char* what;
    std::function<void(const fs::path&)> before_first_lock;
    bool first_name_stays;  // someone else's now
  } cases[] = {
      {"swept", [&](const fs::path&) { sweep(); }, false},
      {"swept, and the name made again by another",
       [&](const fs::path& made) {
         sweep();
         fs::create_directory(made);
       },
       true},
      {"locked by a sweep that has not removed it yet",
       [&](const fs::path& made) {
         held = UniqueFd(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
         ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<fs::path> first;
    // The hook acts only on the first folder made, so the retry's folder locks normally.
    auto folder =
        PrivateRulesFolderSeam::create(dir_, kIdentifier, ended, [&](const fs::path& made) {
          if (first) return;
          first = made;
          c.before_first_lock(made);
        });
    // Drops any lock the hook took before the checks, so the next case starts with no lock held.
    held = UniqueFd(-1);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(first);
    const fs::path path = folder->path();
    EXPECT_NE(path, *first);
    // symlink_status confirms the new path is a real folder, not a link to one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
    EXPECT_TRUE(is_locked(path));
    std::vector<std::string> expected = {path.filename().string()};
    if (c.first_name_stays) expected.push_back(first->filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    std::move(*folder).remove();
    // Clears the first name if another took it, so the next case starts from an empty folder.
    fs::remove_all(*first);
  }
}

// Every folder made is swept before its lock, so create must stop after a limited number of tries
// rather than loop.
TEST_F(PrivateRulesSweepTest, CreateGivesUpWhenEveryFolderIsSweptBeforeItsLock) {
  int tries = 0;
  int swept = 0;
  auto folder =
      PrivateRulesFolderSeam::create(dir_, kIdentifier, ended_pid(), [&](const fs::path&) {
        ++tries;
        swept += sweep_private_rules_folders(dir_, kIdentifier);
      });
  EXPECT_FALSE(folder);
  // More than one try shows create retried. swept equal to tries shows each try's folder was
  // removed, and the empty folder shows create leaves nothing behind.
  EXPECT_GT(tries, 1);
  EXPECT_EQ(swept, tries);
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace corvella::core
