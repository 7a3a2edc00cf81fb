/*
 * Tests write_shortcut_files, which writes an app's icon, a menu entry in the applications folder
 * and an executable copy in the desktop folder. Each test works in a fresh mkdtemp directory.
 * files() builds the default ShortcutFiles rooted there, and tests change single fields to force
 * fallbacks or failures. One test watches the desktop folder with inotify to show that the copy
 * arrives only by a rename.
 */
#include "desktop/shortcut_files.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

// These bytes are expected verbatim in the icon file whenever the app supplies no icon of its own.
constexpr std::string_view kBuiltin = "\x89PNG\r\n\x1a\nbuilt-in";

class ShortcutFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "shortcut-files-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root_); }

  ShortcutFiles files() {
    // Fields are positional. The app's own icon is std::nullopt, so the built-in bytes are
    // written. desktop_folder and icon_folder are optional, and some tests reset them.
    return {*core::AppSlug::parse("weather"),
            "Weather",
            std::nullopt,
            kBuiltin,
            "app.corvella.shell",
            root_ / "Desktop",
            root_ / "data/applications",
            root_ / "data/app/shortcut-icons"};
  }
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masking keeps the permission, setuid, setgid and sticky bits, so comparing against 0755
    // ignores the file-type bits.
    return info.st_mode & 07777;
  }

  fs::path root_;
  // The entry name joins the app id, "app." and the slug, and is shared by the menu entry and the
  // desktop copy.
  const std::string entry_ = "app.corvella.shell.app.weather.desktop";
};

TEST_F(ShortcutFilesTest, WritesTheBuiltInIconTheMenuEntryAndAnExecutableDesktopCopy) {
  fs::create_directory(root_ / "Desktop");
  EXPECT_TRUE(write_shortcut_files(files()));
  const fs::path icon = root_ / "data/app/shortcut-icons/weather.png";
  EXPECT_EQ(read(icon), kBuiltin);
  const std::string text = read(root_ / "data/applications" / entry_);
  // The Icon line holds the absolute path of the icon just written.
  EXPECT_NE(text.find("\nIcon=" + icon.string() + "\n"), std::string::npos);
  EXPECT_EQ(read(root_ / "Desktop" / entry_), text);
  // The desktop copy is executable, while the menu entry has no execute bit at all.
  EXPECT_EQ(mode_of(root_ / "Desktop" / entry_), 0755u);
  EXPECT_EQ(mode_of(root_ / "data/applications" / entry_) & 0111, 0u);
}

// Watched through the kernel's file events: the desktop sees the copy arrive whole, by a rename,
// and already executable. No temporary file is created there and no mode is changed afterwards,
// so a writer stopped at any point leaves nothing half-made on the person's desktop.
TEST_F(ShortcutFilesTest, TheDesktopOnlyEverSeesTheWholeExecutableCopyMovedIn) {
  fs::create_directory(root_ / "Desktop");
  // Non-blocking mode makes read return -1 once the queue is drained, which ends the loop below
  // instead of hanging.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_CREATE or IN_MODIFY would reveal a temporary file or an in-place write, and IN_ATTRIB would
  // reveal a later chmod.
  ASSERT_GE(::inotify_add_watch(watch, (root_ / "Desktop").c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY),
            0);
  auto events_of_one_pin = [&] {
    std::vector<std::pair<std::uint32_t, std::string>> events;
    EXPECT_TRUE(write_shortcut_files(files()));
    // Aligning the buffer makes the cast to inotify_event valid.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        events.emplace_back(event->mask, event->len ? event->name : "");
        // Each record is the fixed header followed by len bytes of padded name.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  };
  const std::vector<std::pair<std::uint32_t, std::string>> moved_in = {{IN_MOVED_TO, entry_}};
  EXPECT_EQ(events_of_one_pin(), moved_in);
  // Pinning a second time replaces the existing copy and still produces a single rename event.
  EXPECT_EQ(events_of_one_pin(), moved_in) << "pinned again: the copy is replaced";
  ::close(watch);
  EXPECT_EQ(mode_of(root_ / "Desktop" / entry_), 0755u);
  // The copies were staged beside the menu entry, and nothing of theirs is left there.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(root_ / "data/applications"), fs::directory_iterator()),
      1);
}

TEST_F(ShortcutFilesTest, TakesTheAppsOwnIcon) {
  ShortcutFiles pinned = files();
  pinned.icon = "\x89PNG\r\n\x1a\nown";
  EXPECT_TRUE(write_shortcut_files(pinned));
  EXPECT_EQ(read(root_ / "data/app/shortcut-icons/weather.png"), *pinned.icon);
}

TEST_F(ShortcutFilesTest, NeverCreatesTheDesktopFolder) {
  EXPECT_TRUE(write_shortcut_files(files()));
  EXPECT_FALSE(fs::exists(root_ / "Desktop"));
  EXPECT_TRUE(fs::exists(root_ / "data/applications" / entry_));
}

TEST_F(ShortcutFilesTest, TheDesktopCopyAloneCountsAsAShortcut) {
  fs::create_directory(root_ / "Desktop");
  std::ofstream(root_ / "data-is-a-file") << "x";
  ShortcutFiles pinned = files();
  // The applications folder cannot be created under a regular file, yet the write succeeds because
  // the desktop copy was made.
  pinned.applications_folder = root_ / "data-is-a-file/applications";
  EXPECT_TRUE(write_shortcut_files(pinned));
  pinned.desktop_folder.reset();
  // With the menu entry failing and no desktop folder, nothing counts as a shortcut, so the call
  // fails.
  EXPECT_FALSE(write_shortcut_files(pinned));
}

TEST_F(ShortcutFilesTest, AnIconThatCannotBeWrittenLeavesTheProductIconName) {
  std::ofstream(root_ / "icons-is-a-file") << "x";
  ShortcutFiles pinned = files();
  pinned.icon_folder = root_ / "icons-is-a-file/shortcut-icons";
  // An icon folder that cannot be created does not fail the write. The entry falls back to the
  // fixed product icon name checked below.
  EXPECT_TRUE(write_shortcut_files(pinned));
  EXPECT_NE(read(root_ / "data/applications" / entry_).find("\nIcon=Corvella\n"),
            std::string::npos);
  // Having no icon folder at all gives the same fallback name.
  pinned.icon_folder.reset();
  EXPECT_TRUE(write_shortcut_files(pinned));
  EXPECT_NE(read(root_ / "data/applications" / entry_).find("\nIcon=Corvella\n"),
            std::string::npos);
}

TEST_F(ShortcutFilesTest, AnIconPathWithABackslashIsEscaped) {
  ShortcutFiles pinned = files();
  pinned.icon_folder = root_ / "a\\b";
  EXPECT_TRUE(write_shortcut_files(pinned));
  // A backslash in the Icon value is doubled in the entry, so the expected path has two where the
  // real path has one.
  const std::string escaped = (root_ / "a\\\\b" / "weather.png").string();
  EXPECT_NE(read(root_ / "data/applications" / entry_).find("\nIcon=" + escaped + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace corvella::apphost
