/*
 * Runs check_launcher_update end to end against an in-memory feed and a bundle store in a
 * temporary folder. publish() replaces the feed with a signed manifest plus each file stored under
 * its digest. check() runs one update pass and reduces it to "ok" or the error text, and state()
 * reads the persisted sequences back from the store. Tests cover install, refusals, partial
 * downloads, reuse of stored files, revocation and a poisoned store lock, checking stored state
 * and listings after each pass.
 */
#include "updates/launcher_update_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/unix_time.h"
#include "bundle_fixture.h"

namespace corvella::core {
namespace {

using testing::MinisignKey;
using testing::TempFolder;
using Json = nlohmann::ordered_json;
using Files = std::map<std::string, std::string>;

// The feed as a map of names to bodies; records every fetch.
struct FakeFeed {
  std::map<std::string, std::string> bodies;
  std::vector<std::string> fetched;

  // The returned fetcher captures this, so the FakeFeed must outlive it. Each requested name is
  // recorded first, failures included. An unknown name gives "name: 404", and a body above the
  // caller's cap gives "name: too long".
  FeedFetch fetcher() {
    return [this](const std::string& name, std::size_t cap) -> Result<std::string, std::string> {
      fetched.push_back(name);
      auto found = bodies.find(name);
      if (found == bodies.end()) return err(name + ": 404");
      if (found->second.size() > cap) return err(name + ": too long");
      return found->second;
    };
  }
};

class CheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new MinisignKey;
    other_ = new MinisignKey;
    ASSERT_TRUE(key_->ok() && other_->ok()) << "the minisign tool is needed";
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }

  // The 5 given to settings_for acts as the embedded sequence, which the not-above-embedded
  // refusal relies on. The store lives in folder_, which is declared first and so is destroyed
  // after config_.
  CheckTest() : settings_(testing::settings_for(key_->key_text(), 5)) {
    config_.store.lock_ignoring_poison().get() = BundleStore{folder_.path() / "store"};
    config_.shell_version = testing::kRunning;
  }

  const BundleStore& store() { return config_.store.lock_ignoring_poison().get(); }
  // The state is read under the trusted keys' fingerprint, so it must use the same settings_ the
  // check used.
  UpdateState state() { return read_update_state(store(), settings_.keys.fingerprint); }

  Json manifest(const Files& files, std::uint64_t sequence) {
    // Stamped with the present wall-clock second rather than a fixed time, since
    // check_launcher_update takes no time argument.
    return testing::manifest_for(files, sequence, unix_time_ms() / 1000);
  }

  // Publishes the manifest (signed with `signer`) and the files under their digests.
  void publish(const Json& manifest, const Files& files, const MinisignKey* signer = nullptr) {
    // Clearing first makes each publish a full replacement, so bodies from an earlier publish
    // cannot satisfy a later check. Files go under f/ plus their lower-hex digest, so equal
    // contents share one body.
    feed_.bodies.clear();
    feed_.bodies["manifest.json"] = manifest.dump();
    feed_.bodies["manifest.json.sig"] = (signer ? signer : key_)->sign(manifest.dump());
    for (const auto& [path, bytes] : files)
      feed_.bodies["f/" + to_lower_hex(sha256(bytes))] = bytes;
  }

  std::string check() {
    auto result = check_launcher_update(settings_, config_, feed_.fetcher());
    // The error is already text here: an outcome name such as Hash, a fetch error such as "name:
    // 404", or "lock".
    return result ? "ok" : result.error();
  }

  static MinisignKey* key_;
  static MinisignKey* other_;
  TempFolder folder_;
  LauncherUpdateSettings settings_;
  LauncherUpdateConfig config_;
  FakeFeed feed_;
};

MinisignKey* CheckTest::key_ = nullptr;
MinisignKey* CheckTest::other_ = nullptr;

TEST_F(CheckTest, InstallsAGoodBundle) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  EXPECT_EQ(check(), "ok");
  EXPECT_EQ(state().current, 9u);
  EXPECT_EQ(state().highest, 9u);
  VerifyContext ctx = make_verify_context(settings_, testing::kRunning);
  auto booted = choose_boot_bundle(ctx, store());
  ASSERT_TRUE(booted);
  EXPECT_EQ(booted->files, files);
}

struct Refusal {
  const char* name;
  std::function<void(Json&, Files&)> change;
  // A plain function pointer: the non-capturing lambdas below convert to it and reach the static
  // keys without a capture.
  const MinisignKey* (*signer)();
  const char* error;
};

// Installs sequence 9 first, then publishes sequence 10 with one edit per case. An empty expected
// error means the pass answers ok yet installs nothing. That is the outcome for rollback, a
// repeated sequence, a sequence not above the embedded 5 and an old revocation at 3. Each case
// must leave the state and the number of stored names unchanged.
TEST_F(CheckTest, EachRefusalKeepsThePreviousBundle) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  ASSERT_EQ(check(), "ok");
  const UpdateState installed = state();
  const auto names_before = store().list();

  auto same = []() -> const MinisignKey* { return key_; };
  auto wrong = []() -> const MinisignKey* { return other_; };
  const std::uint64_t now = unix_time_ms() / 1000;
  const std::vector<Refusal> cases = {
      {"wrong key", [](Json&, Files&) {}, wrong, "Signature"},
      {"expired",
       [&](Json& m, Files&) {
         m["issued"] = now - 1000;
         m["expires"] = now - 10;
       },
       same, "Expired"},
      {"rollback", [](Json& m, Files&) { m["sequence"] = 8; }, same, ""},
      {"same sequence", [](Json& m, Files&) { m["sequence"] = 9; }, same, ""},
      {"not above embedded", [](Json& m, Files&) { m["sequence"] = 5; }, same, ""},
      {"freeze by an old revocation",
       [](Json& m, Files&) {
         m["sequence"] = 3;
         m["revoke"] = true;
         m["files"] = Json::array();
       },
       same, ""},
      {"other channel", [](Json& m, Files&) { m["stores"] = {"play"}; }, same, "Store"},
      {"shell too old", [](Json& m, Files&) { m["shell"]["min"] = "0.9.0"; }, same, "Shell"},
  };
  for (const auto& test : cases) {
    Json next = manifest(files, 10);
    // The edit receives a copy, so the published files stay the installed ones.
    Files unused = files;
    test.change(next, unused);
    publish(next, files, test.signer());
    std::string result = check();
    EXPECT_EQ(result, std::string(test.error).empty() ? "ok" : test.error) << test.name;
    EXPECT_EQ(state(), installed) << test.name;
    EXPECT_EQ(store().list().size(), names_before.size()) << test.name;
  }
}

TEST_F(CheckTest, ChangedFilesAreDownloadedAndRefusedOnMismatch) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  ASSERT_EQ(check(), "ok");
  Files changed = files;
  changed["assets/app.js"] = "console.log('new');\n";
  Json next = manifest(changed, 10);
  publish(next, changed);
  // Wrong bytes served under the right digest name answer Hash.
  feed_.bodies["f/" + to_lower_hex(sha256(changed["assets/app.js"]))] = "console.log('bad');\n";
  EXPECT_EQ(check(), "Hash");
  EXPECT_EQ(state().current, 9u);
  // A body one byte short still reaches the hash check and answers Hash.
  feed_.bodies["f/" + to_lower_hex(sha256(changed["assets/app.js"]))] =
      changed["assets/app.js"].substr(1);
  EXPECT_EQ(check(), "Hash") << "one byte short";
  EXPECT_EQ(state().current, 9u);
  // Two bytes over the declared size are cut off by the cap given to the fetcher. The error is
  // therefore FakeFeed's too-long text, not Hash.
  feed_.bodies["f/" + to_lower_hex(sha256(changed["assets/app.js"]))] =
      changed["assets/app.js"] + "//";
  EXPECT_NE(check().find("too long"), std::string::npos);
  EXPECT_EQ(state().current, 9u);
}

TEST_F(CheckTest, SharedFilesAreNotDownloadedAgain) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  ASSERT_EQ(check(), "ok");
  // Republishing the same files at sequence 10 fetches only the manifest and its signature, since
  // every body is already stored. The superseded manifest of sequence 9 is then removed from the
  // store.
  publish(manifest(files, 10), files);
  feed_.fetched.clear();
  EXPECT_EQ(check(), "ok");
  EXPECT_EQ(feed_.fetched, (std::vector<std::string>{"manifest.json", "manifest.json.sig"}));
  EXPECT_EQ(state().current, 10u);
  EXPECT_FALSE(store().read(manifest_file_name(9), kManifestCap)) << "pruned";
}

TEST_F(CheckTest, DuplicateDigestsAreFetchedOnce) {
  Files files = testing::small_bundle();
  // Two paths with equal bytes share one digest, and that digest is fetched once.
  files["assets/copy.css"] = files["assets/app.css"];
  publish(manifest(files, 9), files);
  EXPECT_EQ(check(), "ok");
  auto digest = "f/" + to_lower_hex(sha256(files["assets/app.css"]));
  EXPECT_EQ(std::count(feed_.fetched.begin(), feed_.fetched.end(), digest), 1);
}

TEST_F(CheckTest, CutOffCheckLeavesStateAndResumes) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  auto missing = "f/" + to_lower_hex(sha256(files["assets/app.js"]));
  auto kept = feed_.bodies[missing];
  // Without this body the pass stops with FakeFeed's 404 text before any state is written. The
  // second pass then fetches only what is still missing and reuses the body the cut-off pass
  // stored.
  feed_.bodies.erase(missing);
  EXPECT_EQ(check(), missing + ": 404");
  EXPECT_EQ(state().current, std::nullopt);
  EXPECT_FALSE(store().read("state.json", kStateFileCap));
  feed_.bodies[missing] = kept;
  feed_.fetched.clear();
  EXPECT_EQ(check(), "ok");
  auto stored_before = "f/" + to_lower_hex(sha256(files["assets/app.css"]));
  EXPECT_EQ(std::count(feed_.fetched.begin(), feed_.fetched.end(), stored_before), 0)
      << "a file stored by the cut-off check is not downloaded again";
  EXPECT_EQ(std::count(feed_.fetched.begin(), feed_.fetched.end(), missing), 1);
}

TEST_F(CheckTest, RevocationEmptiesTheStore) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  ASSERT_EQ(check(), "ok");
  Json revoke = manifest(files, 11);
  revoke["revoke"] = true;
  revoke["files"] = Json::array();
  // A revocation at 11 with nonsense shell bounds is still accepted. It clears current, raises
  // highest to 11 and leaves only state.json in the store.
  revoke["shell"] = {{"min", "x"}, {"max", "y"}};
  publish(revoke, {});
  EXPECT_EQ(check(), "ok");
  EXPECT_EQ(state().current, std::nullopt);
  EXPECT_EQ(state().highest, 11u);
  EXPECT_EQ(store().list(), std::vector<std::string>{"state.json"});
}

TEST_F(CheckTest, NoTrustedKeyEndsWithOffAfterFetching) {
  // With an empty key list the full pass still fetches the manifest and its signature, exactly two
  // fetches, before answering Off.
  settings_ = testing::settings_for("");
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  EXPECT_EQ(check(), "Off");
  EXPECT_EQ(feed_.fetched.size(), 2u);
}

TEST_F(CheckTest, PoisonedLockAnswersLock) {
  auto files = testing::small_bundle();
  publish(manifest(files, 9), files);
  // Leaving this scope by an exception while the guard is held poisons the lock, and check then
  // answers lock.
  try {
    auto held = config_.store.lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(check(), "lock");
}

}  // namespace
}  // namespace corvella::core
