/*
 * Checks that building the app removes temporary files left by writers that were killed mid-write.
 * In the folders the program owns, and for its own desktop entry names, a name carrying the pid of
 * a process that has ended is enough to remove the file. In shared folders only files a writer
 * recorded under the notes folder are removed, and that happens off the main thread. The helpers
 * fork a child that exits at once to get a pid no writer holds, and fork a writer that records its
 * temporary file and is then killed with SIGKILL.
 */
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
  // The child exits at once and is reaped before the pid is returned, so no running process of
  // this test owns it.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::string temp_name(const std::string& target, pid_t writer) {
  // Builds a writer's temporary name: the target, the program's marker, the pid and a counter of
  // 1. For pid 4321 the name ends in "-4321-1.tmp".
  return target + ".corvella-" + std::to_string(writer) + "-1.tmp";
}

void put(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "cut short";
}

// A writer of this program that noted its temporary file in `notes` and was killed while the
// file was in `folder`.
void kill_noting_writer(const fs::path& notes, const fs::path& folder, const std::string& target) {
  fs::create_directories(folder);
  int ready[2];
  // The pipe makes the parent wait until the child has created its file. The kill therefore always
  // lands while the file exists and is unfinished.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    core::note_temp_files_in(notes);
    auto temp = core::TempFile::create(folder, target, std::nullopt);
    (void)!::write(ready[1], temp ? "y" : "n", 1);
    // Parks the child until SIGKILL arrives, so the temporary file is never finished or removed.
    for (;;) ::pause();
  }
  char made = 0;
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // This is checked only after the child is reaped, so a failed create still leaves no process
  // behind.
  ASSERT_EQ(made, 'y');
}

std::vector<std::string> temp_names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // Only names that temp_file_writer recognises as a writer's are counted; other files in the
  // folder are ignored.
  for (const auto& entry : fs::directory_iterator(folder))
    if (core::temp_file_writer(entry.path().filename().string()))
      names.push_back(entry.path().filename().string());
  return names;
}

// What writers killed midway left in each folder the shell writes to goes when the shell starts;
// what a running writer still writes, and every file that is not a writer's, stays.
TEST(TempFileSweep, TheSetUpRemovesWhatKilledWritersLeft) {
  testing::TestApp test;
  const pid_t ended = ended_pid();
  // The second name form: the target, then ".<pid>-4.tmp", with no marker.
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
      desktop / temp_name(entry + ".desktop", ended),
  };
  // Beside the person's and other programs' files a name proves nothing: only what this
  // program's writers noted goes there.
  const fs::path notes = test.data_dir() / "temp-files";
  // A folder outside the program's own, next to the desktop.
  const fs::path saved_to = desktop.parent_path() / "Documents";
  kill_noting_writer(notes, config, "mimeapps.list");
  kill_noting_writer(notes, config / "autostart", "corvella.desktop");
  kill_noting_writer(notes, saved_to, "saved.bin");
  // Kept: this running process's own temporary file, a finished file, a writer name nested inside
  // webview, other programs' names in shared folders, a desktop file whose name does not start
  // with the app's entry, and matching names in shared folders that no writer noted.
  const std::vector<fs::path> kept = {
      test.data_dir() / temp_name("handoff", ::getpid()),
      test.data_dir() / "grants.json",
      test.data_dir() / "webview" / "a" / temp_name("deep", ended),
      applications / ("other-program" + earlier),
      applications / temp_name("other-program.desktop", ended),
      config / ("mimeapps" + earlier),
      config / temp_name("someone-elses.list", ended),
      desktop / (entry + ".desktop"),
      desktop / ("Report.corvella-" + std::to_string(ended) + "-3.tmp"),
      saved_to / temp_name("report.pdf", ended),
  };
  for (const auto& path : stale) put(path);
  for (const auto& path : kept) put(path);

  test.build();
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  // The noted files go off the main thread.
  const auto noted_left = [&] {
    return temp_names_in(config).size() + temp_names_in(config / "autostart").size() +
           temp_names_in(saved_to).size();
  };
  // Polls for up to 5 seconds (500 looks of 10 ms) until only the two names nobody noted are left.
  for (int look = 0; look < 500 && noted_left() > 2; ++look) ::usleep(10000);
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(temp_names_in(config),
            std::vector<std::string>{temp_name("someone-elses.list", ended)});
  EXPECT_TRUE(temp_names_in(config / "autostart").empty());
  EXPECT_EQ(temp_names_in(saved_to), std::vector<std::string>{temp_name("report.pdf", ended)});
  // These folders are not cleared along with the test's data, so what was put there is removed by
  // hand. Noting is then turned off for later tests.
  fs::remove(desktop / (entry + ".desktop"));
  fs::remove(desktop / ("Report.corvella-" + std::to_string(ended) + "-3.tmp"));
  fs::remove_all(saved_to);
  core::note_temp_files_in(std::nullopt);
}

}  // namespace
}  // namespace corvella::apphost
