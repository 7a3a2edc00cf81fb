/*
 * Tests writer-tagged temporary files. writer_temp_name makes a name per process and per write,
 * target.corvella-PID-N.tmp, cut to NAME_MAX. temp_file_writer parses the PID back out of such
 * names. remove_stale_temp_files deletes regular files whose writer has ended and whose lock no
 * one holds. TempFile sets its mode at creation, is removed unless moved into place, and
 * create_unnamed gives it no folder entry until then. Processes that call note_temp_files_in leave
 * notes naming their temporary files, and remove_noted_temp_files clears what ended writers noted.
 * Children killed mid-write show that targets stay whole and every leftover is swept.
 */
#include "base/temp_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/state_files.h"
#include "temp_folder.h"

namespace corvella::core {
namespace {
namespace fs = std::filesystem;

// Fixture that records forked children and kills and reaps them in TearDown, so a failing test
// leaves no process running.
class TempFilesTest : public testing::TempFolderTest {
 protected:
  void TearDown() override {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    TempFolderTest::TearDown();
  }
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
  static std::vector<std::string> temp_names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& name : names_in(folder))
      if (temp_file_writer(name)) names.push_back(name);
    return names;
  }
  // A process id that no process has any more.
  static pid_t ended_pid() {
    // Forks a child that exits at once and reaps it, so the returned id belongs to no live
    // process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }
  // A child that runs `body` and then waits until it is killed.
  pid_t start_child(const std::function<void()>& body) {
    // The child never returns into the test: it runs body and then pauses until end_child or
    // TearDown kills it.
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      for (;;) ::pause();
    }
    children_.push_back(child);
    return child;
  }
  static void end_child(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // Runs `write` over and over in a child and kills it while one of its temporary files exists
  // in `watched`, `trials` times.
  void kill_writers_midway(const fs::path& watched, const std::function<void()>& write,
                           int trials) {
    for (int trial = 0; trial < trials; ++trial) {
      // before counts the temporary names already present, so a file left by an earlier killed
      // trial is not taken as this child's.
      const auto before = temp_names_in(watched).size();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The forked child writes in an endless loop; only the kill ends it.
        for (;;) write();
      }
      // Bounded: a child that is never seen midway is killed after the last look.
      for (int look = 0; look < 200000 && temp_names_in(watched).size() <= before; ++look) {
      }
      // The kill comes at a moment the child may be mid-write; a file it leaves counts toward the
      // next trial's before.
      end_child(child);
    }
  }

  std::vector<pid_t> children_;
};

TEST(WriterTempNameTest, NamesTheTargetTheWriterAndTheWrite) {
  const std::string first = writer_temp_name("grants.json");
  const std::string second = writer_temp_name("grants.json");
  // Two calls in one process differ, so each write gets a file of its own.
  EXPECT_NE(first, second);
  const std::string own = "grants.json.corvella-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(first.rfind(own, 0), 0u) << first;
  EXPECT_TRUE(first.ends_with(".tmp")) << first;
  EXPECT_EQ(temp_file_writer(first), ::getpid());

  // 300 characters plus ".desktop" exceed NAME_MAX. The name is cut to exactly NAME_MAX and still
  // yields this process's id.
  const std::string cut = writer_temp_name(std::string(300, 'x') + ".desktop");
  EXPECT_EQ(cut.size(), static_cast<std::size_t>(NAME_MAX));
  EXPECT_EQ(temp_file_writer(cut), ::getpid());
}

TEST(WriterTempNameTest, OnlyWritersNamesCarryAWriter) {
  struct Case {
    const char* name;
    std::optional<pid_t> writer;
    std::optional<pid_t> writer_with_earlier_names;
  };
  // The columns are the name, its writer under the default rules, and its writer when
  // TempSweep{""} also accepts the stem.PID-N.tmp form. A pid of 0 or 2147483648 is refused, while
  // a counter of 18446744073709551615 is accepted and one of 21 digits is not. An empty stem,
  // letters in the pid, a missing counter or a suffix after .tmp are refused too.
  const Case cases[] = {
      {"grants.json.corvella-4711-3.tmp", 4711, 4711},
      {"mimeapps.list.corvella-1-18446744073709551615.tmp", 1, 1},
      {"app.x.app.notes.desktop.corvella-99-1.tmp", 99, 99},
      {"app.x.app.notes.4711-3.tmp", std::nullopt, 4711},
      {"grants.4711-3.tmp", std::nullopt, 4711},
      {"grants.json", std::nullopt, std::nullopt},
      {"grants.tmp", std::nullopt, std::nullopt},
      {"new.tmp", std::nullopt, std::nullopt},
      {"mimeapps.list.corvella", std::nullopt, std::nullopt},
      {".corvella-4711-3.tmp", std::nullopt, std::nullopt},
      {"a.corvella-0-3.tmp", std::nullopt, std::nullopt},
      {"a.corvella-2147483648-3.tmp", std::nullopt, std::nullopt},
      {"a.corvella-47x1-3.tmp", std::nullopt, std::nullopt},
      {"a.corvella-4711-.tmp", std::nullopt, std::nullopt},
      {"a.corvella-4711-3.tmp.part", std::nullopt, std::nullopt},
      {"a.corvella-4711-123456789012345678901.tmp", std::nullopt, std::nullopt},
      {".4711-3.tmp", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temp_file_writer(c.name), c.writer) << c.name;
    EXPECT_EQ(temp_file_writer(c.name, TempSweep{std::string()}), c.writer_with_earlier_names)
        << c.name;
  }
  // In other programs' folders only the stems of the shell's own files count.
  const TempSweep pinned{std::string("app.x.app.")};
  // With the stem pinned to "app.x.app.", the earlier form counts only for names that start with
  // it.
  EXPECT_EQ(temp_file_writer("app.x.app.notes.4711-3.tmp", pinned), 4711);
  EXPECT_EQ(temp_file_writer("other.4711-3.tmp", pinned), std::nullopt);
}

// Beside the person's and other programs' files a name counts only when it is one of the shell's
// own entries: anyone may name a file "Report.corvella-12-3.tmp".
TEST(WriterTempNameTest, InSharedFoldersOnlyTheShellsOwnEntriesCountByName) {
  // With both fields pinned, names of either form count only when they start with "app.x.app.".
  const TempSweep pinned{std::string("app.x.app."), std::string("app.x.app.")};
  struct Case {
    const char* name;
    std::optional<pid_t> writer;
  };
  const Case cases[] = {
      {"Report.corvella-12-3.tmp", std::nullopt},
      {"mimeapps.list.corvella-4711-3.tmp", std::nullopt},
      {"other.4711-3.tmp", std::nullopt},
      {"x.app.notes.desktop.corvella-99-1.tmp", std::nullopt},
      {"app.x.app.notes.desktop.corvella-99-1.tmp", 99},
      {"app.x.app.notes.4711-3.tmp", 4711},
      {"app.x.app.notes.desktop", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(temp_file_writer(c.name, pinned), c.writer) << c.name;
}

TEST_F(TempFilesTest, ATempFileIsRemovedUnlessItIsMovedAndTakesItsModeFirst) {
  {
    // The mode is checked before any write, so 0755 is set when the file is created.
    auto temp = TempFile::create(dir_, "entry.desktop", 0755);
    ASSERT_TRUE(temp.ok());
    struct stat info {};
    ASSERT_EQ(::stat(temp->path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(temp->path().parent_path(), dir_);
    ASSERT_TRUE(temp->write_and_sync("half").ok());
  }
  EXPECT_TRUE(names_in(dir_).empty());
  {
    auto temp = TempFile::create(dir_, "entry.desktop", std::nullopt);
    ASSERT_TRUE(temp.ok());
    ASSERT_TRUE(temp->write_and_sync("whole").ok());
    ASSERT_TRUE(temp->move_to(dir_ / "entry.desktop").ok());
  }
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"entry.desktop"});
  EXPECT_EQ(slurp(dir_ / "entry.desktop"), "whole");
  // Creation errors carry the errno value, so a missing folder gives ENOENT.
  EXPECT_EQ(TempFile::create(dir_ / "missing", "x", std::nullopt).error(), ENOENT);
}

TEST_F(TempFilesTest, ANameLeftByAnEndedProcessWithThisIdIsNeverReused) {
  // Fill the next names this process would take, as a process that had the same id might have.
  std::vector<std::string> taken;
  // The probe uses up one counter value, and the next three names are made beforehand as if by an
  // earlier process with this id.
  const std::string probe = writer_temp_name("grants.json");
  // The stem runs up to and including the last '-'. From "7.tmp" after it, stoull reads 7 and
  // stops at the '.'.
  const std::string stem = probe.substr(0, probe.rfind('-') + 1);
  const auto next = std::stoull(probe.substr(stem.size()));
  for (unsigned long long n = next + 1; n <= next + 3; ++n) {
    taken.push_back(stem + std::to_string(n) + ".tmp");
    put(dir_ / taken.back(), "someone else's");
  }
  // The write must pass over the taken names; the files are checked after it to be untouched.
  ASSERT_TRUE(write_state_file(dir_ / "grants.json", "{}").ok());
  EXPECT_EQ(slurp(dir_ / "grants.json"), "{}");
  for (const auto& name : taken) EXPECT_EQ(slurp(dir_ / name), "someone else's") << name;
}

TEST_F(TempFilesTest, TheSweepRemovesOnlyFilesWhoseWriterEnded) {
  const pid_t ended = ended_pid();
  const auto name_of = [](pid_t pid, const std::string& target) {
    return target + ".corvella-" + std::to_string(pid) + "-1.tmp";
  };
  // Left by killed writers.
  put(dir_ / name_of(ended, "grants.json"), "{\"cut");
  // This name has the earlier form, which only a sweep with TempSweep{""} counts.
  put(dir_ / ("grants." + std::to_string(ended) + "-2.tmp"), "{\"cut");
  // A live writer that holds its file's lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // This child holds its TempFile open; the one after it has created its file but not locked it.
  const pid_t locking = start_child([&] {
    auto temp = TempFile::create(dir_, "handoff", std::nullopt);
    (void)!::write(ready[1], "x", 1);
    // The child pauses only if creation worked; in any case it has already signalled the parent.
    if (temp) ::pause();
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // A live writer between creating its file and locking it.
  const pid_t creating = start_child([&] { put(dir_ / name_of(::getpid(), "usage.known"), ""); });
  // A file whose named process ended while another process, in a namespace of its own, holds
  // its lock.
  const std::string foreign = name_of(ended, "catalog-cache.json");
  put(dir_ / foreign, "");
  // The child takes an exclusive flock on a file named for the ended pid and keeps it while
  // paused.
  const pid_t holding = start_child([&] {
    const int fd = ::open((dir_ / foreign).c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
  });
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // This process's own, and names and kinds that are no writer's file.
  put(dir_ / name_of(::getpid(), "reminders.json"), "");
  put(dir_ / "grants.json", "{}");
  put(dir_ / "grants.tmp", "");
  put(dir_ / "real", "");
  // A symlink and a folder carry writer names but are not regular files, so the sweep keeps them.
  fs::create_symlink("real", dir_ / name_of(ended, "linked"));
  fs::create_directory(dir_ / name_of(ended, "folder"));
  while (!fs::exists(dir_ / name_of(creating, "usage.known"))) ::usleep(1000);
  const auto locked = temp_names_in(dir_);

  // The default sweep removes only the ended writer's grants.json temp file, not the earlier-form
  // name.
  EXPECT_EQ(remove_stale_temp_files(dir_), 1u);
  EXPECT_FALSE(fs::exists(dir_ / name_of(ended, "grants.json")));
  EXPECT_TRUE(fs::exists(dir_ / ("grants." + std::to_string(ended) + "-2.tmp")));
  EXPECT_EQ(remove_stale_temp_files(dir_, TempSweep{std::string()}), 1u);
  EXPECT_FALSE(fs::exists(dir_ / ("grants." + std::to_string(ended) + "-2.tmp")));
  for (const char* kept : {"grants.json", "grants.tmp", "real"})
    EXPECT_TRUE(fs::exists(dir_ / kept));
  EXPECT_TRUE(fs::is_symlink(dir_ / name_of(ended, "linked")));
  EXPECT_TRUE(fs::is_directory(dir_ / name_of(ended, "folder")));
  EXPECT_TRUE(fs::exists(dir_ / name_of(::getpid(), "reminders.json")));
  EXPECT_TRUE(fs::exists(dir_ / foreign));
  EXPECT_TRUE(fs::exists(dir_ / name_of(creating, "usage.known")));
  // The snapshot counts only current-form names, so the two sweeps removed exactly one of them.
  EXPECT_EQ(temp_names_in(dir_).size(), locked.size() - 1);

  // Once their writers are gone, their files go with the next sweep.
  for (pid_t child : {locking, creating, holding}) end_child(child);
  // Cleared so TearDown does not kill the ended children a second time.
  children_.clear();
  // Three go: the locking child's file, the creating child's file and the file whose flock holder
  // ended. This process's own file stays.
  EXPECT_EQ(remove_stale_temp_files(dir_), 3u);
  EXPECT_TRUE(fs::exists(dir_ / name_of(::getpid(), "reminders.json")));
  EXPECT_FALSE(fs::exists(dir_ / foreign));
}

TEST_F(TempFilesTest, WritersKilledMidwayLeaveWholeTargetsAndNothingTheSweepKeeps) {
  // Payloads large enough that a kill often lands while one is being written.
  const std::string a(4 << 20, 'a');
  const std::string b(3 << 20, 'b');
  const fs::path target = dir_ / "catalog-cache.json";
  ASSERT_TRUE(write_state_file(target, a).ok());
  const fs::path linked = dir_ / "mimeapps.list";
  put(dir_ / "real.list", b);
  fs::create_symlink("real.list", linked);
  int round = 0;
  // round lives in each forked child's copy, so every child alternates the payloads on its own.
  kill_writers_midway(
      dir_, [&] { (void)write_state_file(target, ++round % 2 ? b : a); }, 15);
  kill_writers_midway(
      dir_, [&] { (void)write_atomically(linked, ++round % 2 ? a : b); }, 15);

  const auto left = temp_names_in(dir_);
  // The test requires at least one killed writer to have left a temporary file, else it proved
  // nothing.
  EXPECT_FALSE(left.empty()) << "no writer was killed midway";
  for (const fs::path& whole : {target, dir_ / "real.list"}) {
    const std::string content = slurp(whole);
    EXPECT_TRUE(content == a || content == b) << whole << " holds " << content.size() << " bytes";
  }
  EXPECT_TRUE(fs::is_symlink(linked));
  // Every writer is dead, so the sweep removes every leftover and only the three real entries
  // remain.
  EXPECT_EQ(remove_stale_temp_files(dir_), left.size());
  EXPECT_EQ(names_in(dir_),
            (std::set<std::string>{"catalog-cache.json", "mimeapps.list", "real.list"}));
}

TEST_F(TempFilesTest, AStagedFileKilledMidwayNeverShowsInItsFolder) {
  const fs::path desktop = dir_ / "Desktop";
  const fs::path staging = dir_ / "applications";
  fs::create_directories(desktop);
  fs::create_directories(staging);
  const std::string entry(2 << 20, 'e');
  const fs::path copy = desktop / "app.x.app.notes.desktop";
  // The missing folder is passed over, and the staging folder receives the partial files.
  const std::vector<fs::path> folders{dir_ / "missing", staging};
  kill_writers_midway(
      staging, [&] { (void)write_staged(copy, entry, 0755, folders); }, 20);

  EXPECT_FALSE(temp_names_in(staging).empty()) << "no writer was killed midway";
  const auto shown = names_in(desktop);
  // Desktop is either empty or holds the whole entry with mode 0755: a killed write never shows a
  // partial copy there.
  EXPECT_TRUE(shown.empty() || shown == std::set<std::string>{copy.filename()});
  if (!shown.empty()) {
    EXPECT_EQ(slurp(copy), entry);
    struct stat info {};
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
  }
  // Removes the killed writers' leftovers from the staging folder.
  remove_stale_temp_files(staging);
  EXPECT_TRUE(names_in(staging).empty());
}

class NotedTempFilesTest : public TempFilesTest {
 protected:
  void SetUp() override {
    TempFilesTest::SetUp();
    notes_ = dir_ / "notes";
    saves_ = dir_ / "Documents";
    fs::create_directories(saves_);
  }
  void TearDown() override {
    // Turns noting off, so later tests in this process write no notes.
    note_temp_files_in(std::nullopt);
    TempFilesTest::TearDown();
  }
  // A child that notes its temporary files, starts `write` and waits there until it is killed.
  pid_t start_noting_writer(const std::function<void()>& write) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    // The child turns noting on before it writes, and the pipe tells the parent that the write is
    // done.
    const pid_t child = start_child([&] {
      note_temp_files_in(notes_);
      write();
      (void)!::write(ready[1], "x", 1);
    });
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
  }
  // Writes a note as the writers' notes look: its name is pid-counter, and its content is the path
  // of the temporary file.
  void put_note(const std::string& name, const fs::path& names) {
    std::ofstream(notes_ / name, std::ios::binary) << names.native();
  }

  fs::path notes_;
  fs::path saves_;
};

// Kept for the child until it is killed: a write in the middle.
std::optional<TempFile>& held_temp() {
  // A static keeps the TempFile alive until the kill, so its file is not removed on the way out.
  static std::optional<TempFile> held;
  return held;
}

TEST_F(NotedTempFilesTest, TheSweepRemovesExactlyWhatEndedWritersNoted) {
  const pid_t ended = ended_pid();
  // Killed writers: one in the person's folder, one in a folder of the configuration.
  const pid_t saver = start_noting_writer([&] {
    held_temp().emplace(std::move(TempFile::create(saves_, "saved.bin", std::nullopt)).value());
    (void)held_temp()->write("half a download");
  });
  const pid_t configurer = start_noting_writer([&] {
    held_temp().emplace(std::move(TempFile::create(dir_, "mimeapps.list", std::nullopt)).value());
  });
  const auto killed_files = [&] {
    std::vector<std::string> names;
    for (const auto& folder : {saves_, dir_})
      for (const auto& name : temp_names_in(folder)) names.push_back(name);
    return names;
  };
  // Two killed writers, two temporary files and two notes.
  ASSERT_EQ(killed_files().size(), 2u);
  ASSERT_EQ(names_in(notes_).size(), 2u);
  // A running writer's noted file, which stays while the writer lives.
  const pid_t running = start_noting_writer([&] {
    held_temp().emplace(std::move(TempFile::create(saves_, "live.bin", std::nullopt)).value());
  });
  end_child(saver);
  end_child(configurer);
  // The person's own files that merely look like the shell's, and notes that name no temporary
  // file of their writer: none of these files goes.
  const std::string report = "Report.corvella-" + std::to_string(ended) + "-3.tmp";
  put(saves_ / report, "the person's");
  put(saves_ / "precious.txt", "the person's");
  put(saves_ / "other.corvella-4242-9.tmp", "the person's");
  // The note names a file that is not a temporary file of that writer.
  put_note(std::to_string(ended) + "-9", saves_ / "precious.txt");
  // The note names a temporary file of another pid (4242).
  put_note(std::to_string(ended) + "-8", saves_ / "other.corvella-4242-9.tmp");
  // The note holds a relative path.
  put_note(std::to_string(ended) + "-7", "relative.corvella-" + std::to_string(ended) + "-7.tmp");
  // A note whose file went with its rename, just before the writer died.
  put_note(std::to_string(ended) + "-3",
           saves_ / ("gone.corvella-" + std::to_string(ended) + "-3.tmp"));

  std::string live;
  for (const auto& name : names_in(saves_))
    if (name.starts_with("live.bin.")) live = name;
  ASSERT_FALSE(live.empty());

  // Only the two killed writers' files go. The notes of ended writers go too, whatever they name,
  // which leaves only the running writer's note.
  EXPECT_EQ(remove_noted_temp_files(notes_), 2u);
  EXPECT_EQ(temp_names_in(dir_), std::vector<std::string>{});
  EXPECT_EQ(names_in(saves_),
            (std::set<std::string>{report, "precious.txt", "other.corvella-4242-9.tmp", live}));
  EXPECT_EQ(names_in(notes_).size(), 1u);  // the running writer's

  end_child(running);
  children_.clear();
  // Once the running writer ends, its noted file and its note go as well.
  EXPECT_EQ(remove_noted_temp_files(notes_), 1u);
  EXPECT_TRUE(names_in(notes_).empty());
  EXPECT_EQ(names_in(saves_),
            (std::set<std::string>{report, "precious.txt", "other.corvella-4242-9.tmp"}));
}

TEST_F(NotedTempFilesTest, AnUnnamedCopyKilledMidwayLeavesNothingAndAWholeOneNoNote) {
  put(saves_ / "saved.bin", "old");
  // The child writes a megabyte into an unnamed file and is killed with it still open.
  const pid_t writer = start_noting_writer([&] {
    held_temp().emplace(std::move(TempFile::create_unnamed(saves_, "saved.bin", 0600)).value());
    (void)held_temp()->write(std::string(1 << 20, 'n'));
  });
  // While the write is in progress, the folder shows only the old file.
  EXPECT_EQ(names_in(saves_), std::set<std::string>{"saved.bin"});
  end_child(writer);
  children_.clear();
  EXPECT_EQ(names_in(saves_), std::set<std::string>{"saved.bin"});
  EXPECT_EQ(slurp(saves_ / "saved.bin"), "old");

  // This process notes too, but the unnamed file adds no note at any point.
  note_temp_files_in(notes_);
  {
    auto temp = TempFile::create_unnamed(saves_, "saved.bin", 0640);
    ASSERT_TRUE(temp.ok());
    ASSERT_TRUE(temp->write_and_sync("new").ok());
    EXPECT_TRUE(names_in(notes_).empty());
    ASSERT_TRUE(temp->move_to(saves_ / "saved.bin").ok());
  }
  EXPECT_EQ(slurp(saves_ / "saved.bin"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((saves_ / "saved.bin").c_str(), &info), 0);
  // The mode given to create_unnamed, 0640, holds after move_to.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(saves_), std::set<std::string>{"saved.bin"});
  EXPECT_TRUE(names_in(notes_).empty());
}

}  // namespace
}  // namespace corvella::core
