#include "windows/download_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A new download gets the room above the margin less what the running downloads hold: the rest
// of what they announced, and for one of unknown length only the bytes it may have in flight. One
// with a length begins when it fits in that; one without only where it may go on at its first
// report, with its own bytes in flight above the margin beyond the room the others hold.
TEST(StagingCapTest, ANewDownloadGetsWhatTheRunningOnesLeave) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMargin = kStagingFreeMarginBytes;
  constexpr std::uint64_t kInFlight = kStagingInFlightBytes;
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  struct Case {
    std::uint64_t free;
    std::uint64_t reserved;
    std::uint64_t cap;
    bool begins_without_length;
  };
  const Case cases[] = {
      {kMargin + 24 * kMiB, 0, 24 * kMiB, true},         // alone: its own cap
      {kMargin + 23 * kMiB, 2 * kMiB, 21 * kMiB, true},  // beside a 2 MiB download just begun
      {kMargin + 24 * kMiB, 24 * kMiB, 0, false},        // held what is left
      {kMargin + 24 * kMiB, 30 * kMiB, 0, false},        // more held than free
      {kMargin, 0, 0, false},                            // no room at all
      {kMargin - 1, 5, 0, false},                        // under the margin already
      {kMargin + 1, kAll, 0, false},                     // no overflow
      {std::uint64_t{1} << 50, 4 * kStagingCeilingBytes, kStagingCeilingBytes, true},  // large
      {kMargin + kStagingCeilingBytes + 5, kStagingCeilingBytes, 5, false},
      // Without a length: just the room for its bytes in flight, alone or beside others.
      {kMargin + kInFlight, 0, kInFlight, true},
      {kMargin + kInFlight - 1, 0, kInFlight - 1, false},
      {kMargin + kInFlight + 100, 100, kInFlight, true},
      {kMargin + kInFlight + 99, 100, kInFlight - 1, false},  // would eat into the others' room
      {kMargin + 1, 0, 1, false},
      {kAll, kAll - kMargin - kInFlight, kInFlight, true},
      {kAll, kAll - kMargin - kInFlight + 1, kInFlight - 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "free " << c.free << " reserved " << c.reserved);
    EXPECT_EQ(staging_byte_cap(c.free, c.reserved), c.cap);
    EXPECT_EQ(may_begin_staging(c.cap, c.free, c.reserved), c.cap > 0);
    EXPECT_FALSE(may_begin_staging(c.cap + 1, c.free, c.reserved));
    EXPECT_EQ(may_begin_staging(0, c.free, c.reserved), c.begins_without_length);
    // The room it is let in with is the room it goes on with.
    EXPECT_EQ(may_stage_on(0, 0, c.free, c.reserved), c.begins_without_length);
  }

  struct Held {
    std::uint64_t received, expected, held;
  };
  const Held held[] = {
      {0, 0, kStagingInFlightBytes},  // no length announced: its bytes in flight
      {40 * kMiB, 0, kStagingInFlightBytes},
      {3, 10, 7},  // what is still to come
      {0, 2 * kMiB, 2 * kMiB},
      {10, 10, kStagingInFlightBytes},  // all there
      {12, 10, kStagingInFlightBytes},  // past its announced length
  };
  for (const auto& h : held)
    EXPECT_EQ(room_held_by(h.received, h.expected), h.held) << h.received << " of " << h.expected;
  EXPECT_EQ(kStagingInFlightBytes, std::uint64_t{512} << 10);
}

TEST(StagingCapTest, ADownloadGoesOnWithinItsLengthOrWhileTheRoomAboveTheMarginLasts) {
  constexpr std::uint64_t kMargin = kStagingFreeMarginBytes;
  constexpr std::uint64_t kInFlight = kStagingInFlightBytes;
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  struct Case {
    std::uint64_t received, expected, free, held_for_others;
    bool goes_on;
  };
  const Case cases[] = {
      // No length announced: as long as the margin is free beyond its own bytes in flight.
      {10, 0, kMargin + kInFlight + 1, 0, true},
      {10, 0, kMargin + kInFlight, 0, true},  // alone: what it may still write just fits
      {10, 0, kMargin + kInFlight - 1, 0, false},
      {10, 0, kMargin + 1, 0, false},
      {10, 0, kMargin, 0, false},  // exactly at the margin: its bytes in flight would go under
      {10, 0, kMargin - 1, 0, false},
      {10, 0, kMargin + kInFlight + 100, 100, true},
      {10, 0, kMargin + kInFlight + 99, 100, false},  // would eat into the room another holds
      {10, 0, kMargin + 100, 100, false},             // the others' room is free, but not its own
      {10, 0, 0, 0, false},
      {10, 0, kMargin + 1, kAll, false},  // no overflow
      {10, 0, kAll, kAll - kMargin - kInFlight, true},
      {10, 0, kAll, kAll - kMargin - kInFlight + 1, false},
      {10, 0, kAll, kAll - kMargin, false},
      // Within its announced length: its room was counted at its start.
      {10, 100, kMargin - 1, 0, true},
      {100, 100, 0, 50, true},
      // Past it: like a download without a length.
      {101, 100, kMargin - 1, 0, false},
      {101, 100, kMargin + 5, 0, false},
      {101, 100, kMargin + kInFlight + 5, 5, true},
      {101, 100, kMargin + kInFlight + 4, 5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_stage_on(c.received, c.expected, c.free, c.held_for_others), c.goes_on)
        << c.received << "/" << c.expected << " free " << c.free << " held " << c.held_for_others;
}

constexpr std::uint64_t kReplayChunk = 64 * 1024;

// Downloads of unknown length beside others that hold `held_elsewhere`, their bytes arriving in
// turns of kReplayChunk, each arrival checked as the shell checks it. A stopped download stays
// tracked, holding its room from the others, until what it had in flight has landed: at most
// kStagingInFlightBytes since the shell last let it go on, the chunk that stopped it among them.
// Those bytes land at its stop, or only once all have stopped. Leaves `free` as it ends and
// answers the least free space seen.
std::uint64_t replay_unknown_lengths(std::uint64_t& free, std::uint64_t held_elsewhere,
                                     int downloads, bool lands_at_once) {
  enum class State { kRunning, kStopped, kEnded };
  std::vector<State> states(downloads, State::kRunning);
  std::uint64_t least = free;
  auto land = [&](State& state) {
    free -= kStagingInFlightBytes - kReplayChunk;
    least = std::min(least, free);
    state = State::kEnded;
  };
  for (int turn = 0; std::count(states.begin(), states.end(), State::kRunning) > 0; ++turn) {
    State& state = states[turn % downloads];
    if (state != State::kRunning) continue;
    free -= kReplayChunk;
    least = std::min(least, free);
    const auto others = downloads - std::count(states.begin(), states.end(), State::kEnded) - 1;
    if (may_stage_on(0, 0, free, held_elsewhere + others * room_held_by(0, 0))) continue;
    state = State::kStopped;
    if (lands_at_once) land(state);
  }
  for (State& state : states) {
    if (state == State::kStopped) land(state);
  }
  return least;
}

// Downloads of unknown length begun together, alone or beside one of 2 MiB whose bytes come
// after: they stop before they take its room or the margin, and what they still write after
// their stop leaves both whole to the byte; the 2 MiB then arrive and the margin holds.
TEST(StagingCapTest, DownloadsRunningTogetherKeepTheMarginAndTheAnnouncedRoom) {
  constexpr std::uint64_t kAnnounced = std::uint64_t{2} << 20;
  constexpr std::uint64_t kRoom = std::uint64_t{24} << 20;
  constexpr std::uint64_t kStart = kStagingFreeMarginBytes + kRoom;
  const std::uint64_t announced_held = room_held_by(0, kAnnounced);
  EXPECT_EQ(staging_byte_cap(kStart, 0), kRoom);
  for (int started = 0; started < 6; ++started)
    EXPECT_EQ(staging_byte_cap(kStart, announced_held + started * room_held_by(0, 0)),
              kRoom - kAnnounced - started * kStagingInFlightBytes);

  struct Case {
    int unknown;
    std::uint64_t announced;
  };
  const Case cases[] = {{6, kAnnounced}, {1, kAnnounced}, {6, 0}, {1, 0}};
  for (const auto& c : cases) {
    for (const bool lands_at_once : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.unknown << " beside " << c.announced
                   << (lands_at_once ? ", landing at each stop" : ", landing after the last stop"));
      std::uint64_t free = kStart;
      const std::uint64_t held = c.announced > 0 ? room_held_by(0, c.announced) : 0;
      const std::uint64_t least = replay_unknown_lengths(free, held, c.unknown, lands_at_once);
      EXPECT_GE(least, kStagingFreeMarginBytes + c.announced);
      // The room above was taken, but for less than the bytes one download may have in flight.
      EXPECT_LT(free, kStagingFreeMarginBytes + c.announced + kStagingInFlightBytes);
      for (std::uint64_t received = kReplayChunk; received <= c.announced;
           received += kReplayChunk) {
        free -= kReplayChunk;
        EXPECT_TRUE(may_stage_on(received, c.announced, free, 0)) << received;
      }
      EXPECT_GE(free, kStagingFreeMarginBytes);
    }
  }
}

}  // namespace
}  // namespace corvella::core
