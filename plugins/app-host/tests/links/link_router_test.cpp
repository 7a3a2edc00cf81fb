/*
 * Checks how incoming links and open requests are routed. The exact auth callback goes to the auth
 * inbox, browser-only pages go to the system opener, and open links for apps the cached catalog
 * lacks land in the missed-link inbox. The open_external and open_sign_in commands must open only
 * allowed pages and report how the opener ended. RecordingBrowser puts an xdg-open shell script
 * first on PATH, and that script appends each URL it gets to a log; tests read the log to see what
 * was opened, and PATH is put back when the recorder goes.
 */
#include "links/link_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "host/app_host_state.h"
#include "links/link_inboxes.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

// A stand-in desktop opener first on PATH: every URL handed to "xdg-open" lands in a file, and
// nothing the machine has installed is ever started. `then` is the shell line it ends with.
class RecordingBrowser {
 public:
  // The log sits in the same folder as the script, so each test's recorder has its own.
  explicit RecordingBrowser(const std::filesystem::path& folder, const std::string& then = "")
      : script_(folder / "xdg-open"), log_(folder / "opened.txt"), old_path_(getenv("PATH")) {
    std::filesystem::create_directories(folder);
    // The script logs its first argument as one line, then runs `then`. A case uses `then` to
    // choose the exit status or signal the opener ends with.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n"
                           << then << "\n";
    // owner_all sets the execute bit; PATH lookup would skip a file without it.
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    // Prepending the folder makes this script win over any installed xdg-open.
    setenv("PATH", (folder.string() + ":" + old_path_).c_str(), 1);
  }
  ~RecordingBrowser() { setenv("PATH", old_path_.c_str(), 1); }
  // The opener answers once it has started, so what it was handed is awaited: the first
  // `count` URLs, sorted (openers started one after the other may finish in any order), after a
  // short look for any that should not be there.
  std::vector<std::string> opened(std::size_t count) const {
    std::vector<std::string> urls;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      urls = read_lines();
      // Stops once `count` lines are there, or after ten seconds, whichever comes first.
      if (urls.size() >= count || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A further 200 ms gives an open that should not have happened time to reach the log, so the
    // comparison catches it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    urls = read_lines();
    std::sort(urls.begin(), urls.end());
    return urls;
  }

 private:
  std::vector<std::string> read_lines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path script_;
  std::filesystem::path log_;
  std::string old_path_;
};

std::optional<std::string> auth_inbox(fw::App& app) {
  // An empty optional means nothing has been delivered to the inbox.
  return *app.state<AuthInbox>()->link.lock().value();
}

std::optional<std::string> missed_inbox(fw::App& app) {
  return *app.state<MissedLinkInbox>()->slug.lock().value();
}

TEST(LinkRouter, OnlyTheExactCallbackReachesTheAuthInbox) {
  testing::TestApp test;
  fw::App& app = test.build();
  const std::string callback = "corvella://auth/callback?code=abc&state=xyz";
  handle_incoming_link(app, callback);
  EXPECT_EQ(auth_inbox(app), callback);
  // A trailing slash on the path or an upper-case host does not match, so the inbox keeps the
  // first callback. A later exact callback replaces the earlier one.
  handle_incoming_link(app, "corvella://auth/callback/?code=2");
  handle_incoming_link(app, "corvella://AUTH/callback?code=3");
  EXPECT_EQ(auth_inbox(app), callback);
  handle_incoming_link(app, "corvella://auth/callback?code=4");
  EXPECT_EQ(auth_inbox(app), "corvella://auth/callback?code=4");
}

TEST(LinkRouter, BrowserOnlyLinksGoToTheSystemBrowser) {
  testing::TestApp test;
  RecordingBrowser browser(test.data_dir() / "browser");
  fw::App& app = test.build();
  // Of two sign-in landing pages, only the one on the launcher's own host reaches the opener; the
  // other host is dropped.
  route_link(app, "https://corvella.app/welcome?from=signin");
  route_link(app, "https://elsewhere.example/?from=signin");
  EXPECT_EQ(browser.opened(1),
            std::vector<std::string>{"https://corvella.app/welcome?from=signin"});
}

TEST(LinkRouter, AnOpenLinkForAnAppTheCatalogDoesNotKnowIsMissed) {
  testing::TestApp test;
  fw::App& app = test.build();
  route_link(app, "corvella://open/ghost");
  EXPECT_EQ(missed_inbox(app), std::nullopt);  // nothing cached: nothing happens
  // Once a catalog with no entries is cached, the unknown slug "ghost" is recorded as missed.
  core::hold_catalog_body(app_host_state(app).catalog.lock().value().get(), R"({"entries":[]})");
  route_link(app, "corvella://open/ghost");
  EXPECT_EQ(missed_inbox(app), "ghost");
}

TEST(LinkRouter, ACatalogVetoSendsAShellWebLinkToTheBrowser) {
  testing::TestApp test;
  RecordingBrowser browser(test.data_dir() / "browser");
  fw::App& app = test.build();
  // The entry's "opens" value of "update" sends the app's web link to the browser instead of the
  // app, and the link is not recorded as missed.
  core::hold_catalog_body(app_host_state(app).catalog.lock().value().get(),
                          R"({"entries":[{"slug":"chess","opens":"update"}]})");
  route_link(app, "https://chess.corvella.page/");
  EXPECT_EQ(browser.opened(1), std::vector<std::string>{"https://chess.corvella.page/"});
  EXPECT_EQ(missed_inbox(app), std::nullopt);
}

TEST(LinkRouter, NewLinksPayloadMustBeAllUrls) {
  testing::TestApp test;
  fw::App& app = test.build();
  // One element that is not a URL rejects the whole array, and an object is not an array, so
  // neither call delivers anything. The sleep gives any asynchronous delivery time to show up
  // before the check.
  on_new_links(app, R"(["corvella://auth/callback?code=1","not a url"])");
  on_new_links(app, R"({"a":1})");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(auth_inbox(app), std::nullopt);
  // The upper-case scheme is accepted and arrives lower-cased. Delivery is asynchronous, so the
  // loop polls for up to one second.
  on_new_links(app, R"(["CORVELLA://auth/callback?code=1"])");
  for (int i = 0; i < 100 && !auth_inbox(app); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(auth_inbox(app), "corvella://auth/callback?code=1");
}

TEST(OpenExternal, OpensOnlyAllowedPagesFromTheLauncher) {
  testing::TestApp test;
  RecordingBrowser browser(test.data_dir() / "browser");
  // Answers come back as text: "null" on success, otherwise the refusal reason. A trailing slash
  // makes the page unknown, and the call made as the "notes" app is refused whatever the page.
  EXPECT_EQ(test.call("open_external", {{"url", "https://corvella.app/terms"}}).text, "null");
  EXPECT_EQ(test.call("open_external", {{"url", "https://corvella.app/terms/"}}).text,
            "not a page the launcher opens outside itself");
  EXPECT_EQ(test.call("open_external", {{"url", "https://corvella.app/terms"}}, "notes").text,
            "only the launcher may do this");
  // Only the one allowed call reached the opener.
  EXPECT_EQ(browser.opened(1), std::vector<std::string>{"https://corvella.app/terms"});
}

TEST(OpenExternal, AnswersWhatTheOpenerDid) {
  const std::string sign_in =
      "https://corvella.app/api/auth/oauth2/authorize?client_id=home&redirect_uri=corvella://"
      "auth/callback";
  struct Case {
    std::string then;
    std::string answer;
  };
  // Each case makes the opener end in its own way. Both commands must report it with the same
  // wording.
  const Case cases[] = {
      {"exit 3", "xdg-open exited with status 3"},
      {"kill -KILL $$", "xdg-open was ended by signal 9"},
      {"exit 0", "null"},
      // Still running when the wait ends, as where the browser runs in the foreground.
      {"exec sleep 4", "null"},
  };
  for (const auto& [then, answer] : cases) {
    testing::TestApp test;
    RecordingBrowser browser(test.data_dir() / "browser", then);
    EXPECT_EQ(test.call("open_external", {{"url", "https://corvella.app/terms"}}).text, answer)
        << then;
    EXPECT_EQ(test.call("open_sign_in", {{"url", sign_in}}).text, answer) << then;
  }
  testing::TestApp test;
  RecordingBrowser browser(test.data_dir() / "browser");
  // With no opener on PATH, starting it fails, and the error names xdg-open. The recorder's
  // destructor puts the real PATH back.
  setenv("PATH", "/nonexistent", 1);  // no opener at all
  const auto answer = test.call("open_external", {{"url", "https://corvella.app/terms"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("xdg-open"), std::string::npos) << answer.text;
}

TEST(LinkRouter, TheRoutersWaitForTheOpenerNeedsNoOtherLoop) {
  testing::TestApp test;
  RecordingBrowser browser(test.data_dir() / "browser", "exit 5");
  fw::App& app = test.build();
  // The opener exits with status 5, and the error reports that status.
  auto opened = run_blocking_open(app, "https://corvella.app/welcome");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), "xdg-open exited with status 5");
  // Waited for on a thread of its own, as a link is routed, while nothing runs the main loop.
  std::optional<core::Status<HostError>> on_thread;
  // The thread is joined before on_thread is read, so no lock is needed. The result must arrive
  // although no main loop runs during the wait.
  std::thread([&] { on_thread = run_blocking_open(app, "https://corvella.app/welcome"); }).join();
  ASSERT_TRUE(on_thread);
  EXPECT_FALSE(*on_thread);
}

TEST(OpenSignIn, OpensOnlyTheLaunchersOwnAuthorizeRequest) {
  testing::TestApp test;
  RecordingBrowser browser(test.data_dir() / "browser");
  const std::string good =
      "https://corvella.app/api/auth/oauth2/authorize?response_type=code&client_id=home&"
      "redirect_uri=corvella%3A%2F%2Fauth%2Fcallback&state=s";
  // Refused: a fragment, a second client_id, a trailing slash on the path, an upper-case client
  // id, a non-default port, another host, and text that is not a URL.
  const std::string refused[] = {
      good + "#x",
      good + "&client_id=other",
      "https://corvella.app/api/auth/oauth2/authorize/?client_id=home&redirect_uri=corvella://"
      "auth/callback",
      "https://corvella.app/api/auth/oauth2/authorize?client_id=HOME&redirect_uri=corvella://"
      "auth/callback",
      "https://corvella.app:8443/api/auth/oauth2/authorize?client_id=home&redirect_uri=corvella:"
      "//auth/callback",
      "https://evil.example/api/auth/oauth2/authorize?client_id=home&redirect_uri=corvella://"
      "auth/callback",
      "not a url",
  };
  for (const auto& url : refused) {
    EXPECT_EQ(test.call("open_sign_in", {{"url", url}}).text,
              "not a page the launcher opens outside itself")
        << url;
  }
  // The same authorize request on another allowed host.
  const std::string on_api =
      "https://api.dev.corvella.app/api/auth/oauth2/authorize?client_id=home&redirect_uri="
      "corvella://auth/callback";
  EXPECT_EQ(test.call("open_sign_in", {{"url", good}}).text, "null");
  EXPECT_EQ(test.call("open_sign_in", {{"url", on_api}}).text, "null");
  std::vector<std::string> both{good, on_api};
  std::sort(both.begin(), both.end());
  // Two openers may finish in either order, so both lists are sorted before the comparison.
  EXPECT_EQ(browser.opened(2), both);
}

}  // namespace
}  // namespace corvella::apphost
