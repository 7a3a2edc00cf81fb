#include "base/record_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

class ReadRecordFileTest : public testing::TempFolderTest {
 protected:
  fs::path put(const std::string& name, const std::string& bytes) {
    TempFolderTest::put(dir_ / name, bytes);
    return dir_ / name;
  }
};

TEST_F(ReadRecordFileTest, ReadsAtMostTheCapAndNothingButRegularFiles) {
  const std::string lines = "{\"a\":1}\n{\"b\":2}\n";
  EXPECT_EQ(read_text_or_empty(put("short", lines), 64), lines);
  EXPECT_EQ(read_text_or_empty(put("exact", lines), lines.size()), lines);
  // A longer file gives its first bytes: the cut line is its reader's to refuse.
  EXPECT_EQ(read_text_or_empty(put("long", lines), 10), lines.substr(0, 10));
  EXPECT_EQ(read_text_or_empty(dir_ / "missing"), "");
  EXPECT_EQ(read_text_or_empty(dir_), "");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_text_or_empty(dir_ / "fifo"), "");  // and does not wait for a writer
}

}  // namespace
}  // namespace corvella::core
