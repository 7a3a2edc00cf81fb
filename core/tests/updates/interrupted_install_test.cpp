// An install cut off by SIGKILL at any moment never leaves a torn bundle behind: the next boot
// choice gives the previous bundle or the new one, each whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "base/unix_time.h"
#include "bundle_fixture.h"
#include "updates/launcher_update_check.h"

namespace corvella::core {
namespace {

using Files = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// Sixteen parts of over 4 KB each, tagged so the old and new bundles differ in every part, make
// the install long enough for kills to land at many points.
Files numbered_bundle(const std::string& tag) {
  Files files = testing::small_bundle();
  for (int i = 0; i < 16; ++i)
    files["assets/part-" + std::to_string(i) + ".js"] =
        "export const part = '" + tag + std::to_string(i) + "';\n" + std::string(4096, ' ');
  return files;
}

struct Feed {
  std::map<std::string, std::string> bodies;
  FeedFetch fetcher() const {
    // The captured this makes the fetcher valid only while the Feed lives. Unknown names give an
    // error, and the size argument is ignored.
    return [this](const std::string& name, std::size_t) -> Result<std::string, std::string> {
      auto found = bodies.find(name);
      if (found == bodies.end()) return err(name + ": 404");
      return found->second;
    };
  }
};

class InterruptedInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(key_.ok());
    settings_ = testing::settings_for(key_.key_text(), 5);
  }

  Feed feed_for(const Files& files, std::uint64_t sequence) {
    Feed feed;
    // Stamped with the real clock, because the verify context used for the boot check is made
    // without a fixed time.
    auto manifest = testing::manifest_for(files, sequence, unix_time_ms() / 1000).dump();
    feed.bodies["manifest.json"] = manifest;
    feed.bodies["manifest.json.sig"] = key_.sign(manifest);
    for (const auto& [path, bytes] : files) feed.bodies["f/" + to_lower_hex(sha256(bytes))] = bytes;
    return feed;
  }

  bool install(const BundleStore& store, const Feed& feed) {
    LauncherUpdateConfig config;
    config.store.lock_ignoring_poison().get() = store;
    config.shell_version = testing::kRunning;
    return check_launcher_update(settings_, config, feed.fetcher()).ok();
  }

  testing::MinisignKey key_;
  LauncherUpdateSettings settings_;
};

TEST_F(InterruptedInstall, KilledAtRandomMomentsBootsAWholeBundle) {
  const Files old_files = numbered_bundle("old");
  const Files new_files = numbered_bundle("new");
  const Feed old_feed = feed_for(old_files, 10);
  const Feed new_feed = feed_for(new_files, 11);

  // How long one install takes here, so that the kills spread over all of it.
  testing::TempFolder timing;
  // The second install, over the first, is timed, because that is the step each trial repeats.
  BundleStore timed{timing.path() / "store"};
  ASSERT_TRUE(install(timed, old_feed));
  auto started = Clock::now();
  ASSERT_TRUE(install(timed, new_feed));
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

  // A fixed seed repeats the same delays on every run.
  std::mt19937 random(20261213);
  int booted_new = 0;
  constexpr int kTrials = 30;
  for (int trial = 0; trial < kTrials; ++trial) {
    testing::TempFolder folder;
    BundleStore store{folder.path() / "store"};
    ASSERT_TRUE(install(store, old_feed));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's result is ignored; only what it leaves in the store is checked.
      install(store, new_feed);
      ::_exit(0);
    }
    // Delays range from zero to 120% of the measured span, so some kills land after the install
    // has finished. For a span of 5000 µs the delay is up to 6000 µs.
    std::uniform_int_distribution<long> pick(0, span.count() * 12 / 10);
    std::this_thread::sleep_for(std::chrono::microseconds(pick(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    auto context = make_verify_context(settings_, testing::kRunning);
    auto booted = choose_boot_bundle(context, store);
    ASSERT_TRUE(booted) << "trial " << trial;
    // Either bundle may boot, but its files must match that bundle exactly.
    if (booted->sequence == 11) {
      ++booted_new;
      EXPECT_EQ(booted->files, new_files) << "trial " << trial;
    } else {
      EXPECT_EQ(booted->sequence, 10u) << "trial " << trial;
      EXPECT_EQ(booted->files, old_files) << "trial " << trial;
    }
  }
  // Records in the test output how many trials booted the new bundle.
  RecordProperty("booted_new", booted_new);
}

}  // namespace
}  // namespace corvella::core
