#include "windows/download_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

fs::path lock_path(const fs::path& folder) {
  fs::path lock = folder;
  lock += ".lock";
  return lock;
}

TEST(DownloadStagingTest, FileNames) {
  struct Case {
    std::string proposed;
    std::string name;
  };
  const Case cases[] = {
      {"report.csv", "report.csv"},
      {"/home/me/Downloads/report.csv", "report.csv"},
      {"C:\\Users\\me\\report.csv", "report.csv"},
      {"folder/", "download"},
      {"", "download"},
      {".", "download"},
      {"a/..", "download"},
      {"a/...", "..."},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(staged_file_name(c.proposed), c.name) << c.proposed;
}

class StagingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "staging-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(StagingFolderTest, NumberedPrivateFolders) {
  const auto cache = root_ / "cache" / "app";
  auto first = make_staging_folder(cache, 42);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path(), cache / "downloads" / "42-0");
  struct stat info {};
  ASSERT_EQ(::stat(first->path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((cache / "downloads").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(cache / "downloads" / "42-0.lock"));
  // An owned folder keeps its number; the next free one is taken.
  auto second = make_staging_folder(cache, 42);
  EXPECT_EQ(second->path(), cache / "downloads" / "42-1");
  std::move(*first).remove();
  EXPECT_FALSE(fs::exists(cache / "downloads" / "42-0"));
  EXPECT_FALSE(fs::exists(cache / "downloads" / "42-0.lock"));
  EXPECT_EQ(make_staging_folder(cache, 42)->path(), cache / "downloads" / "42-0");
  EXPECT_EQ(make_staging_folder(cache, 7)->path(), cache / "downloads" / "7-0");
}

TEST_F(StagingFolderTest, AllNumbersTaken) {
  const auto downloads = root_ / "downloads";
  for (int n = 0; n < kMaxStagingFolders; ++n)
    fs::create_directories(downloads / ("42-" + std::to_string(n)));
  EXPECT_FALSE(make_staging_folder(root_, 42));
  // The tries leave no lock files behind.
  EXPECT_FALSE(fs::exists(downloads / "42-0.lock"));
  EXPECT_TRUE(make_staging_folder(root_, 43));
}

TEST_F(StagingFolderTest, CacheFolderThatCannotBeMade) {
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(make_staging_folder(root_ / "file", 42));
}

// Another process's lock, as far as flock goes: a lock of an open file of its own.
UniqueFd lock_as_another_process(const fs::path& lock_file) {
  UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST_F(StagingFolderTest, ASweepRemovesExactlyWhatNoProcessOwns) {
  const auto downloads = root_ / "downloads";
  auto own = make_staging_folder(root_, 42);  // this process's, still downloading
  std::ofstream(own->path() / "file.bin") << "staging";
  // A folder whose shell ended: its lock file is there, nobody holds it.
  auto ended = make_staging_folder(root_, 42);
  std::ofstream(ended->path() / "partial.bin") << "half";
  const fs::path ended_path = ended->path();
  ended.reset();
  // A folder of another running shell.
  fs::create_directory(downloads / "77-0");
  const UniqueFd other = lock_as_another_process(downloads / "77-0.lock");
  // A lock file whose folder went; a folder with no lock file; names of no staging folder.
  std::ofstream(downloads / "12-3.lock");
  fs::create_directory(downloads / "13-0");
  std::ofstream(downloads / "13-0" / "saved.txt") << "the person's";
  fs::create_directory(downloads / "notes");
  std::ofstream(downloads / "notes.lock");

  EXPECT_EQ(sweep_staging_folders(root_), 1);
  EXPECT_FALSE(fs::exists(ended_path));
  EXPECT_FALSE(fs::exists(lock_path(ended_path)));
  EXPECT_TRUE(fs::exists(own->path() / "file.bin"));
  EXPECT_TRUE(fs::exists(downloads / "77-0"));
  EXPECT_FALSE(fs::exists(downloads / "12-3.lock"));
  EXPECT_TRUE(fs::exists(downloads / "13-0" / "saved.txt"));
  EXPECT_TRUE(fs::exists(downloads / "notes"));
  EXPECT_TRUE(fs::exists(downloads / "notes.lock"));
  // The owner's own removal takes the folder and its lock file.
  std::move(*own).remove();
  EXPECT_EQ(sweep_staging_folders(root_), 0);
  EXPECT_FALSE(fs::exists(downloads / "42-0.lock"));
}

TEST_F(StagingFolderTest, ASavedFileStaysInAFolderNoSweepTakes) {
  auto staging = make_staging_folder(root_, 42);
  const fs::path folder = staging->path();
  std::ofstream(folder / "report.csv") << "staged";
  std::ofstream(folder / "kept.csv") << "saved";
  std::move(*staging).remove_all_but(folder / "kept.csv");
  EXPECT_FALSE(fs::exists(folder / "report.csv"));
  EXPECT_FALSE(fs::exists(lock_path(folder)));
  EXPECT_EQ(sweep_staging_folders(root_), 0);
  EXPECT_TRUE(fs::exists(folder / "kept.csv"));
}

TEST(StagingCapTest, FreeSpaceLessTheMarginUpToTheCeiling) {
  struct Case {
    std::uint64_t free;
    std::uint64_t cap;
  };
  const Case cases[] = {
      {0, 0},
      {kStagingFreeMarginBytes, 0},
      {kStagingFreeMarginBytes + 1, 1},
      {kStagingFreeMarginBytes + (std::uint64_t{1} << 30), std::uint64_t{1} << 30},
      {kStagingFreeMarginBytes + kStagingCeilingBytes, kStagingCeilingBytes},
      {std::uint64_t{1} << 50, kStagingCeilingBytes},
  };
  for (const auto& c : cases) EXPECT_EQ(staging_byte_cap(c.free), c.cap) << c.free;
  EXPECT_EQ(kStagingCeilingBytes, std::uint64_t{4} << 30);

  EXPECT_FALSE(exceeds_staging_cap(100, 0, 100));
  EXPECT_TRUE(exceeds_staging_cap(101, 0, 100));
  EXPECT_FALSE(exceeds_staging_cap(10, 100, 100));
  EXPECT_TRUE(exceeds_staging_cap(0, 101, 100));  // an announced length past the cap
  EXPECT_TRUE(exceeds_staging_cap(1, 0, 0));
}

// The downloads running at once share the room above the margin: each new one gets what the
// others may not still take, and none is refused while it is the only one.
TEST(StagingCapTest, RunningDownloadsShareOneBudget) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMargin = kStagingFreeMarginBytes;
  struct Case {
    std::uint64_t free;
    std::uint64_t reserved;
    std::uint64_t cap;
  };
  const Case cases[] = {
      {kMargin + 24 * kMiB, 0, 24 * kMiB},          // alone: its own cap
      {kMargin + 24 * kMiB, 24 * kMiB, 0},          // the first may take it all
      {kMargin + 24 * kMiB, 10 * kMiB, 14 * kMiB},  // what the first leaves
      {kMargin + 24 * kMiB, 30 * kMiB, 0},          // more reserved than free
      {kMargin, 0, 0},                              // no room at all
      {kMargin - 1, 5, 0},                          // under the margin already
      {kMargin + 1, ~std::uint64_t{0}, 0},          // no overflow
      {std::uint64_t{1} << 50, 4 * kStagingCeilingBytes, kStagingCeilingBytes},  // a large disk
      {kMargin + kStagingCeilingBytes + 5, kStagingCeilingBytes, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(staging_byte_cap(c.free, c.reserved), c.cap) << c.free << " " << c.reserved;
}

TEST(StagingCapTest, SixDownloadsStartedTogetherKeepTheMargin) {
  constexpr std::uint64_t kRoom = std::uint64_t{24} << 20;
  std::uint64_t free = kStagingFreeMarginBytes + kRoom;
  std::uint64_t reserved = 0;
  std::vector<std::uint64_t> caps;
  for (int download = 0; download < 6; ++download) {
    caps.push_back(staging_byte_cap(free, reserved));
    reserved += caps.back();
  }
  EXPECT_EQ(caps, (std::vector<std::uint64_t>{kRoom, 0, 0, 0, 0, 0}));
  // Each then stages all it may: the margin is still free. Half way, a new one gets nothing.
  free -= kRoom / 2;
  reserved = still_to_stage(kRoom, kRoom / 2);
  EXPECT_EQ(staging_byte_cap(free, reserved), 0u);
  EXPECT_EQ(free - reserved, kStagingFreeMarginBytes);
  EXPECT_EQ(still_to_stage(10, 3), 7u);
  EXPECT_EQ(still_to_stage(10, 12), 0u);
}

}  // namespace
}  // namespace corvella::core
