#include "windows/download_staging.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_EQ(*first, cache / "downloads" / "42-0");
  struct stat info {};
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((cache / "downloads").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder left behind keeps its number; the next free one is taken.
  EXPECT_EQ(*make_staging_folder(cache, 42), cache / "downloads" / "42-1");
  fs::remove(*first);
  EXPECT_EQ(*make_staging_folder(cache, 42), cache / "downloads" / "42-0");
  EXPECT_EQ(*make_staging_folder(cache, 7), cache / "downloads" / "7-0");
}

TEST_F(StagingFolderTest, AllNumbersTaken) {
  const auto downloads = root_ / "downloads";
  for (int n = 0; n < kMaxStagingFolders; ++n)
    fs::create_directories(downloads / ("42-" + std::to_string(n)));
  EXPECT_FALSE(make_staging_folder(root_, 42));
  EXPECT_TRUE(make_staging_folder(root_, 43));
}

TEST_F(StagingFolderTest, CacheFolderThatCannotBeMade) {
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(make_staging_folder(root_ / "file", 42));
}

// Staging folders of a shell that was killed go at the next start; those of running shells stay.
TEST_F(StagingFolderTest, FoldersOfEndedProcessesAreRemoved) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const auto downloads = root_ / "downloads";
  const fs::path stale[] = {downloads / (std::to_string(ended) + "-0"),
                            downloads / (std::to_string(ended) + "-7")};
  const fs::path kept[] = {downloads / (std::to_string(::getpid()) + "-0"),
                           downloads / (std::to_string(::getppid()) + "-0"), downloads / "notes",
                           downloads / (std::to_string(ended) + "-x"), downloads / "-1"};
  for (const auto& folder : stale) {
    fs::create_directories(folder);
    std::ofstream(folder / "report.pdf") << "half a report";
  }
  for (const auto& folder : kept) fs::create_directories(folder);
  std::ofstream(downloads / (std::to_string(ended) + "-9")) << "a file, not a staging folder";

  EXPECT_EQ(remove_stale_staging_folders(root_), 2u);
  for (const auto& folder : stale) EXPECT_FALSE(fs::exists(folder)) << folder;
  for (const auto& folder : kept) EXPECT_TRUE(fs::exists(folder)) << folder;
  EXPECT_TRUE(fs::exists(downloads / (std::to_string(ended) + "-9")));
  EXPECT_EQ(remove_stale_staging_folders(root_ / "missing"), 0u);
}

}  // namespace
}  // namespace corvella::core
