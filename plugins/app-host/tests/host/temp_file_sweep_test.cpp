#include "host/temp_file_sweep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

pid_t ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::string temp_name(const std::string& target, pid_t writer) {
  return target + ".corvella-" + std::to_string(writer) + "-1.tmp";
}

void put(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "cut short";
}

// What writers killed midway left in each folder the shell writes to goes when the shell starts;
// what a running writer still writes, and every file that is not a writer's, stays.
TEST(TempFileSweep, TheSetUpRemovesWhatKilledWritersLeft) {
  testing::TestApp test;
  const pid_t ended = ended_pid();
  const std::string earlier = "." + std::to_string(ended) + "-4.tmp";
  const fs::path applications = *fw::PathResolver::data_home() / "applications";
  const fs::path config = *fw::PathResolver::config_home();
  const fs::path desktop = *fw::PathResolver::desktop_dir();
  const std::string entry = "app.corvella.test.app.notes";
  const std::vector<fs::path> stale = {
      test.data_dir() / temp_name("grants.json", ended),
      test.data_dir() / ("catalog-cache" + earlier),
      test.data_dir() / "reminder-icons" / temp_name("notes.png", ended),
      test.data_dir() / "shortcut-icons" / ("notes" + earlier),
      test.data_dir() / "launcher-updates" / temp_name("state.json", ended),
      applications / temp_name(entry + ".desktop", ended),
      applications / (entry + earlier),
      desktop / (entry + earlier),
      config / temp_name("mimeapps.list", ended),
      config / "autostart" / temp_name("corvella.desktop", ended),
  };
  const std::vector<fs::path> kept = {
      test.data_dir() / temp_name("handoff", ::getpid()),
      test.data_dir() / "grants.json",
      test.data_dir() / "webview" / "a" / temp_name("deep", ended),
      applications / ("other-program" + earlier),
      config / ("mimeapps" + earlier),
      desktop / (entry + ".desktop"),
  };
  for (const auto& path : stale) put(path);
  for (const auto& path : kept) put(path);

  test.build();
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  fs::remove(desktop / (entry + ".desktop"));
}

}  // namespace
}  // namespace corvella::apphost
