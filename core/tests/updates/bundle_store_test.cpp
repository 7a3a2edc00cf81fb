/*
 * Exercises the on-disk bundle store: the state file's format and size cap, marking failed
 * bundles, pruning, concurrent state writes, stored file checks and the boot choice. One key is
 * made per suite and a fresh folder per test. install() leaves content files, a signed manifest
 * and a state as a finished update would. Each choose_boot_bundle call raises the boot count and
 * confirm_booted_bundle resets it. With two boots already unconfirmed, the next choice marks the
 * bundle failed and prunes the store down to the state file.
 */
#include "updates/bundle_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bundle_fixture.h"

namespace corvella::core {
namespace {

using testing::kNow;
using testing::kRunning;
using testing::MinisignKey;
using testing::TempFolder;
namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Made once per suite, because creating the key needs the external minisign tool.
    key_ = new MinisignKey;
    ASSERT_TRUE(key_->ok()) << "the minisign tool is needed";
  }
  static void TearDownTestSuite() { delete key_; }

  // A new value is built on each call, so everything the tests check comes from the folder itself.
  BundleStore store() const { return {folder_.path() / "launcher-updates"}; }
  VerifyContext context(std::uint64_t embedded = 5, std::uint64_t now = kNow) const {
    return make_verify_context(testing::settings_for(key_->key_text(), embedded), kRunning, now);
  }
  // The state is tied to this fingerprint; reading with another one gives a fresh state, as the
  // state file test shows.
  std::string fingerprint() const { return context().key_fingerprint; }
  UpdateState state() const { return read_update_state(store(), fingerprint()); }

  // Stores a complete bundle of `sequence` as the worker leaves it, with `boots`.
  Manifest install(std::uint64_t sequence, std::uint32_t boots = 0) {
    auto files = testing::small_bundle();
    auto text = testing::manifest_for(files, sequence).dump();
    auto signature = key_->sign(text);
    for (const auto& [path, bytes] : files)
      EXPECT_TRUE(store().write(content_file_name(to_lower_hex(sha256(bytes))), bytes));
    EXPECT_TRUE(store().write(manifest_file_name(sequence), text));
    EXPECT_TRUE(store().write(signature_file_name(sequence), signature));
    UpdateState state = fresh_update_state(fingerprint());
    state.current = sequence;
    state.highest = sequence;
    state.boots = boots;
    EXPECT_TRUE(write_update_state(store(), state));
    // Returns the verified manifest so callers can name its content files.
    return verify_manifest(context(), text, signature).value();
  }

  static MinisignKey* key_;
  TempFolder folder_;
};

MinisignKey* StoreTest::key_ = nullptr;

TEST(UpdateStateFile, RoundTripAndFixedKeyOrder) {
  // Fields in order: keys, highest, current, boots, failed, matching the serialised key order.
  UpdateState state{"abc", 9, 9, 1, {3, 4}};
  EXPECT_EQ(serialise_update_state(state),
            R"({"keys":"abc","highest":9,"current":9,"boots":1,"failed":[3,4]})");
  EXPECT_EQ(parse_update_state(serialise_update_state(state)), state);
  // An absent current is written as null rather than dropped.
  UpdateState none{"abc", 9, std::nullopt, 0, {}};
  EXPECT_EQ(serialise_update_state(none),
            R"({"keys":"abc","highest":9,"current":null,"boots":0,"failed":[]})");
}

TEST(UpdateStateFile, RefusedShapes) {
  // A missing current is accepted. Refused shapes are an unknown field, boots of 2^32, a missing
  // failed list, a repeated key, a float where an integer belongs, trailing text and a non-object.
  EXPECT_TRUE(parse_update_state(R"({"keys":"k","highest":1,"boots":0,"failed":[]})"));
  const std::vector<std::string> refused = {
      R"({"keys":"k","highest":1,"boots":0,"failed":[],"note":1})",
      R"({"keys":"k","highest":1,"boots":4294967296,"failed":[]})",
      R"({"keys":"k","highest":1,"boots":0})",
      R"({"keys":"k","highest":1,"boots":0,"failed":[],"boots":1})",
      R"({"keys":"k","highest":1.0,"boots":0,"failed":[]})",
      R"({"keys":"k","highest":1,"boots":0,"failed":[]} x)",
      R"([])",
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_update_state(text)) << text;
}

TEST_F(StoreTest, StateFileCapsLinksAndKeySets) {
  UpdateState saved{fingerprint(), 9, 9, 1, {}};
  ASSERT_TRUE(write_update_state(store(), saved));
  EXPECT_EQ(state(), saved);
  EXPECT_EQ(read_update_state(store(), "another key set"), fresh_update_state("another key set"));

  // Padding with white space keeps the document valid, so only the cap decides.
  std::string text = serialise_update_state(saved);
  // This fills the file to exactly kStateFileCap bytes, which still reads back; one more byte
  // makes the read give a fresh state.
  std::string padded = text + std::string(kStateFileCap - text.size(), ' ');
  ASSERT_TRUE(store().write("state.json", padded));
  EXPECT_EQ(state(), saved);
  ASSERT_TRUE(store().write("state.json", padded + " "));
  EXPECT_EQ(state(), fresh_update_state(fingerprint()));

  ASSERT_TRUE(store().write("real.json", text));
  fs::remove(store().folder / "state.json");
  // A state.json that is a symlink to a valid file reads as fresh, so the link is not followed.
  fs::create_symlink("real.json", store().folder / "state.json");
  EXPECT_EQ(state(), fresh_update_state(fingerprint()));
}

TEST_F(StoreTest, OversizedStateIsNotWritten) {
  // Five thousand fourteen-digit entries run far past the cap, so the write reports Disk and
  // leaves no file behind.
  UpdateState state{fingerprint(), 9, 9, 1, std::vector<std::uint64_t>(5000, 12345678901234ULL)};
  EXPECT_EQ(write_update_state(store(), state).error(), LauncherUpdateOutcome::Disk);
  EXPECT_FALSE(fs::exists(store().folder / "state.json"));
}

TEST_F(StoreTest, MarkingKeepsTheLast32AndClearsCurrent) {
  UpdateState state{fingerprint(), 40, 40, 1, {}};
  // Failed holds 1 to 32. Marking 40 drops the oldest, 1, to stay at 32, appends 40, clears
  // current and zeroes boots. Marking 40 a second time adds no duplicate.
  for (std::uint64_t seq = 1; seq <= 32; ++seq) state.failed.push_back(seq);
  mark_bundle_failed(store(), state, 40);
  EXPECT_EQ(state.failed.size(), 32u);
  EXPECT_EQ(state.failed.front(), 2u);
  EXPECT_EQ(state.failed.back(), 40u);
  EXPECT_EQ(state.current, std::nullopt);
  EXPECT_EQ(state.boots, 0u);
  state.current = 40;
  state.boots = 1;
  mark_bundle_failed(store(), state, 40);
  EXPECT_EQ(state.failed.size(), 32u) << "listed once";
  EXPECT_EQ(state.current, std::nullopt);
  // this->state() reads from disk, so equality shows that marking also saved the state.
  EXPECT_EQ(this->state(), state);
}

TEST_F(StoreTest, FailedStateWriteDuringMarkingPrunesNothing) {
  install(9);
  fs::remove(store().folder / "state.json");
  // With the state unwritable, marking must remove nothing, so pruning happens only after the
  // state is stored.
  fs::create_directory(store().folder / "state.json");  // the rename over it fails
  UpdateState state{fingerprint(), 9, 9, 1, {}};
  auto kept_names = [&] {
    auto names = store().list();
    std::erase(names, "new.tmp");  // the failed write's leftover goes with the next write
    std::sort(names.begin(), names.end());
    return names;
  };
  auto before = kept_names();
  mark_bundle_failed(store(), state, 9);
  EXPECT_EQ(kept_names(), before);
}

TEST_F(StoreTest, PruneKeepsOnlyWhatTheManifestNeeds) {
  auto old_manifest = install(8);
  ASSERT_TRUE(store().write("f-" + std::string(64, '0'), "stale"));
  ASSERT_TRUE(store().write("foreign", "x"));
  ASSERT_TRUE(store().write(manifest_file_name(7), "{}"));
  fs::create_directory(store().folder / "sub");
  { std::ofstream leftover(store().folder / "new.tmp"); }
  // Pruning against manifest 8 keeps the state, that manifest, its signature and its content
  // files, plus the subdirectory. It removes the stale content name, the foreign file, manifest 7
  // and new.tmp.
  prune_bundle_store(store(), &old_manifest);
  std::set<std::string> names;
  for (auto& name : store().list()) names.insert(name);
  std::set<std::string> expected = {"state.json", "m-8.json", "m-8.sig", "sub"};
  for (const auto& entry : old_manifest.files) expected.insert(content_file_name(entry.sha256));
  EXPECT_EQ(names, expected);
}

// Two shells sharing one data folder write the state at the same time: a reader in either only
// ever finds a whole state, never one that reads as a fresh store.
TEST_F(StoreTest, StatesWrittenByTwoProcessesAreAlwaysReadWhole) {
  const BundleStore shared = store();
  UpdateState mine{fingerprint(), 9, 9, 1, std::vector<std::uint64_t>(400, 1)};
  UpdateState theirs{fingerprint(), 8, 8, 0, std::vector<std::uint64_t>(500, 2)};
  ASSERT_TRUE(write_update_state(shared, mine));
  // The child writes theirs 300 times while the parent writes mine and reads three times after
  // each write. Any read equal to neither means a torn state or a fallback to fresh. _exit ends
  // the child without running the test framework's teardown.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    for (int i = 0; i < 300; ++i) failures += write_update_state(shared, theirs) ? 0 : 1;
    ::_exit(failures == 0 ? 0 : 1);
  }
  int failures = 0;
  int bad_reads = 0;
  for (int i = 0; i < 300; ++i) {
    failures += write_update_state(shared, mine) ? 0 : 1;
    for (int look = 0; look < 3; ++look) {
      const UpdateState read = read_update_state(shared, fingerprint());
      bad_reads += read == mine || read == theirs ? 0 : 1;
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed writes";
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bad_reads, 0);
  // Afterwards only state.json remains, so neither writer leaves a temporary file behind.
  EXPECT_EQ(shared.list(), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, StoredFileTooLongIsMissingWrongBytesAreHash) {
  const std::string bytes = "console.log(1);";
  FileEntry entry{"a.js", bytes.size(), to_lower_hex(sha256(bytes))};
  // One byte longer than the entry's size counts as Missing, like an absent file. The same length
  // with a changed byte counts as Hash.
  ASSERT_TRUE(store().write(content_file_name(entry.sha256), bytes + "x"));
  EXPECT_EQ(load_stored_file(store(), entry).error(), LauncherUpdateOutcome::Missing);
  std::string other = bytes;
  other[0] = 'C';
  ASSERT_TRUE(store().write(content_file_name(entry.sha256), other));
  EXPECT_EQ(load_stored_file(store(), entry).error(), LauncherUpdateOutcome::Hash);
  ASSERT_TRUE(store().write(content_file_name(entry.sha256), bytes));
  EXPECT_EQ(load_stored_file(store(), entry).value(), bytes);
}

TEST_F(StoreTest, BootCountsUpThenFallsBackAndMarks) {
  install(9, 0);
  auto first = choose_boot_bundle(context(), store());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sequence, 9u);
  EXPECT_EQ(first->files, testing::small_bundle());
  EXPECT_EQ(state().boots, 1u);
  ASSERT_TRUE(choose_boot_bundle(context(), store()));
  EXPECT_EQ(state().boots, 2u);
  // Boots already stands at 2, so this third choice refuses the bundle, marks it failed, clears
  // current and prunes every other file.
  EXPECT_FALSE(choose_boot_bundle(context(), store()));
  EXPECT_EQ(state().current, std::nullopt);
  EXPECT_EQ(state().failed, std::vector<std::uint64_t>{9});
  EXPECT_EQ(store().list(), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, ConfirmationResetsTheCount) {
  install(9, 1);
  ASSERT_TRUE(choose_boot_bundle(context(), store()));
  EXPECT_EQ(state().boots, 2u);
  confirm_booted_bundle(context(), store(), 9);
  EXPECT_EQ(state().boots, 0u);
  ASSERT_TRUE(choose_boot_bundle(context(), store()));
}

TEST_F(StoreTest, EmbeddedAtLeastAsNewResetsWithoutMarking) {
  install(7, 1);
  // Embedded 7 is at least the installed 7, so nothing boots. The state resets to highest 7 with
  // no current and zero boots, failed stays empty, and the files are pruned.
  EXPECT_FALSE(choose_boot_bundle(context(7), store()));
  EXPECT_EQ(state(), (UpdateState{fingerprint(), 7, std::nullopt, 0, {}}));
  EXPECT_EQ(store().list(), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, ExpiredManifestLeavesTheStateAlone) {
  install(9, 1);
  auto before = state();
  // At kNow + 86400 the manifest has expired. It is refused but not marked, so a later choice at
  // the normal time still boots it.
  EXPECT_FALSE(choose_boot_bundle(context(5, kNow + 86400), store()));
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(choose_boot_bundle(context(), store())) << "still installed";
}

TEST_F(StoreTest, DeletedFileMarksTheBundleFailed) {
  auto manifest = install(9);
  // files[1] follows map order; removing one content file is enough to fail the whole bundle.
  fs::remove(store().folder / content_file_name(manifest.files[1].sha256));
  EXPECT_FALSE(choose_boot_bundle(context(), store()));
  EXPECT_EQ(state().failed, std::vector<std::uint64_t>{9});
  EXPECT_EQ(store().list(), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, ListedFailedOrTamperedManifestMarks) {
  install(9);
  // Replacing the manifest with "{}" breaks its signature check, and the bundle is marked failed.
  ASSERT_TRUE(store().write(manifest_file_name(9), "{}"));
  EXPECT_FALSE(choose_boot_bundle(context(), store()));
  EXPECT_EQ(state().failed, std::vector<std::uint64_t>{9});
}

TEST_F(StoreTest, NoStoreNoFiles) {
  EXPECT_FALSE(choose_boot_bundle(context(), store()));
  // Finding nothing to boot does not create the store folder. A context built from empty key text
  // also boots nothing.
  EXPECT_FALSE(fs::exists(store().folder));
  auto off = make_verify_context(testing::settings_for(""), kRunning, kNow);
  EXPECT_FALSE(choose_boot_bundle(off, store()));
}

}  // namespace
}  // namespace corvella::core
