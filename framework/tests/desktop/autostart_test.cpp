/*
 * Tests the autostart entry that Autostart writes under the user's configuration folder. Each test
 * runs with XDG_CONFIG_HOME pointing into a fresh temporary folder, and with the AppImage
 * variables cleared. The written file is read back with GLib's key file parser, and its Exec value
 * is turned into the argv a desktop would launch. These tests cover the entry's keys and mode,
 * enabling, disabling and the enabled check, refused names, the fallback to HOME, and choosing
 * between the AppImage file and the executable. They also check desktop_exec_value,
 * desktop_string_value and current_executable on their own.
 */
#include "desktop/autostart.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Saves any earlier value before changing it; a null value unsets the variable instead of
  // setting it to empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = g_getenv(name)) old_ = old;
    if (value) {
      g_setenv(name, value, TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the variable when there was none before.
  ~ScopedEnv() {
    if (old_) {
      g_setenv(name_, old_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Returns nullopt both when the text does not parse as a key file and when the key is missing from
// the "Desktop Entry" group, so callers cannot tell these two cases apart.
std::optional<std::string> entry_value(const std::string& file_text, const char* key) {
  auto file = GKeyFilePtr::adopt(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), file_text.data(), file_text.size(), G_KEY_FILE_NONE,
                                 nullptr)) {
    return std::nullopt;
  }
  GCharPtr value(g_key_file_get_string(file.get(), "Desktop Entry", key, nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

// What a desktop launching the entry runs: the value unescaped, "%%" made "%", then split like
// a shell command line.
std::vector<std::string> launched_argv(const std::string& file_text) {
  std::optional<std::string> exec = entry_value(file_text, "Exec");
  if (!exec) return {};
  std::string expanded;
  for (size_t i = 0; i < exec->size(); ++i) {
    expanded += (*exec)[i];
    // Keeps the first "%" of a pair and skips the second, so "50%%" comes out as "50%". A lone "%"
    // such as in "%u" is kept as it is.
    if ((*exec)[i] == '%' && i + 1 < exec->size() && (*exec)[i + 1] == '%') ++i;
  }
  char** raw_argv = nullptr;
  if (!g_shell_parse_argv(expanded.c_str(), nullptr, &raw_argv, nullptr)) return {};
  GStrvPtr argv(raw_argv);
  // GStrvPtr owns the parsed vector; the strings are copied into std::string before it frees them.
  return std::vector<std::string>(argv.get(), argv.get() + g_strv_length(argv.get()));
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, so an entry left by one test cannot affect another.
    GCharPtr dir(g_dir_make_tmp("autostart-test-XXXXXX", nullptr));
    ASSERT_NE(dir, nullptr);
    root_ = dir.get();
    // Held in an optional because the path is only known here, after root_ is set; the fixture's
    // constructor runs before it.
    config_.emplace("XDG_CONFIG_HOME", (root_ / "config").c_str());
  }
  void TearDown() override {
    // Restores XDG_CONFIG_HOME before the folder it named is deleted.
    config_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path entry_file() const { return root_ / "config" / "autostart" / "corvella.desktop"; }
  Autostart autostart() const { return Autostart("corvella", "Corvella", {"--background"}); }

  fs::path root_;
  std::optional<ScopedEnv> config_;
  // Cleared for every test, so the entry starts the executable unless a test sets these variables
  // itself. As members, they are restored when the fixture is destroyed.
  ScopedEnv no_appimage_{"APPIMAGE", nullptr};
  ScopedEnv no_appdir_{"APPDIR", nullptr};
};

TEST_F(AutostartTest, EnableWritesAnEntryThatStartsThisProgramWithOnlyBackground) {
  ASSERT_TRUE(autostart().enable().ok());

  std::string text = read_text(entry_file());
  Result<fs::path> program = current_executable();
  ASSERT_TRUE(program.ok());
  // The entry must launch exactly two arguments: this test program's path, then "--background".
  EXPECT_EQ(launched_argv(text), (std::vector<std::string>{program->string(), "--background"}));
  EXPECT_EQ(entry_value(text, "Type"), "Application");
  EXPECT_EQ(entry_value(text, "Name"), "Corvella");
  EXPECT_EQ(entry_value(text, "X-GNOME-Autostart-enabled"), "true");
  EXPECT_EQ(entry_value(text, "Terminal"), "false");
  EXPECT_EQ(autostart().entry_path(), entry_file());
}

TEST_F(AutostartTest, TheEntryIsTheUsersAloneToChangeAndLeavesNoTemporaryFile) {
  // Under mask 0002, a file created with the usual 0666 would come out 0664. Expecting 0644 shows
  // that enable sets the mode itself rather than relying on the process mask.
  const mode_t old_mask = ::umask(0002);
  auto enabled = autostart().enable();
  ::umask(old_mask);
  ASSERT_TRUE(enabled.ok());
  struct stat info {};
  ASSERT_EQ(::stat(entry_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  // One item in the autostart folder means whatever enable wrote on the way has been renamed or
  // removed.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(entry_file().parent_path()), fs::directory_iterator()),
      1);
}

TEST_F(AutostartTest, IsEnabledFollowsEnableAndDisable) {
  EXPECT_FALSE(*autostart().is_enabled());
  ASSERT_TRUE(autostart().enable().ok());
  EXPECT_TRUE(*autostart().is_enabled());
  ASSERT_TRUE(autostart().disable().ok());
  EXPECT_FALSE(fs::exists(entry_file()));
  EXPECT_FALSE(*autostart().is_enabled());
  // Calling disable a second time, with no file present, must still report success.
  EXPECT_TRUE(autostart().disable().ok()) << "disabling what is already off is fine";
}

TEST_F(AutostartTest, EnableRewritesAnOutdatedEntry) {
  // An older entry with another Exec and Hidden=true counts as off. After enable, an argv of
  // exactly two items shows that "--x" is gone.
  write_text(entry_file(), "[Desktop Entry]\nType=Application\nExec=/old/place --x\nHidden=true\n");
  EXPECT_FALSE(*autostart().is_enabled());
  ASSERT_TRUE(autostart().enable().ok());
  EXPECT_TRUE(*autostart().is_enabled());
  EXPECT_EQ(launched_argv(read_text(entry_file())).at(1), "--background");
  EXPECT_EQ(launched_argv(read_text(entry_file())).size(), 2u);
}

TEST_F(AutostartTest, AnEntryThatDoesNotStartAnythingCountsAsOff) {
  struct Case {
    const char* name;
    std::string text;
    bool enabled;
  };
  // Hidden=true or X-GNOME-Autostart-enabled=false turns an entry off. Text that does not parse
  // still gives an ok result, with the value false.
  const Case cases[] = {
      {"plain", "[Desktop Entry]\nType=Application\nExec=x\n", true},
      {"hidden", "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n", false},
      {"hidden false", "[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n", true},
      {"switched off", "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
      {"not a key file", "this is not\na desktop entry\n", false},
  };
  for (const Case& c : cases) {
    write_text(entry_file(), c.text);
    Result<bool> enabled = autostart().is_enabled();
    ASSERT_TRUE(enabled.ok()) << c.name;
    EXPECT_EQ(*enabled, c.enabled) << c.name;
  }
  fs::remove(entry_file());
  // Replaces the file with a folder of the same name. is_enabled reports false, but disable
  // refuses to remove the folder.
  fs::create_directories(entry_file());
  EXPECT_FALSE(*autostart().is_enabled()) << "a folder in the entry's place";
  EXPECT_FALSE(autostart().disable().ok()) << "a folder is not removed as if it were the entry";
}

TEST_F(AutostartTest, EntryNamesThatLeaveTheAutostartFolderAreRefused) {
  // Empty, dot, dot-dot and any name containing a slash are refused by all three calls.
  for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
    Autostart bad(name, "Corvella", {"--background"});
    EXPECT_FALSE(bad.enable().ok()) << name;
    EXPECT_FALSE(bad.disable().ok()) << name;
    EXPECT_FALSE(bad.is_enabled().ok()) << name;
  }
  // "../escape" would have put escape.desktop one level up, directly in the configuration folder.
  EXPECT_FALSE(fs::exists(root_ / "config" / "escape.desktop"));
}

TEST_F(AutostartTest, ConfigurationFolderFallsBackToHome) {
  ScopedEnv home("HOME", root_.c_str());
  // An unset, empty or relative XDG_CONFIG_HOME is ignored, and $HOME/.config is used in each
  // case.
  for (const char* configured : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    // Declared inside the loop, so each case restores the fixture's value before the next one sets
    // its own.
    ScopedEnv config("XDG_CONFIG_HOME", configured);
    EXPECT_EQ(autostart().entry_path(), root_ / ".config" / "autostart" / "corvella.desktop")
        << (configured ? configured : "(unset)");
  }
}

// The test program stands in for a program the AppImage runtime started: APPDIR is the folder it
// runs from.
TEST_F(AutostartTest, AnAppImageStartsFromItsOwnFile) {
  fs::path appimage = root_ / "My Apps" / "Corvella.AppImage";
  write_text(appimage, "");
  // APPDIR names the folder this test binary runs from, which is what makes the APPIMAGE file
  // count as this program's own.
  ScopedEnv appdir("APPDIR", current_executable()->parent_path().c_str());
  ScopedEnv env("APPIMAGE", appimage.c_str());
  ASSERT_TRUE(autostart().enable().ok());
  EXPECT_EQ(launched_argv(read_text(entry_file())),
            (std::vector<std::string>{appimage.string(), "--background"}));
  // Checks the raw line as written, not only the parsed argv.
  EXPECT_NE(read_text(entry_file()).find("Exec=\"" + appimage.string() + "\" --background\n"),
            std::string::npos)
      << "the path with a space is quoted, the plain argument is not";
}

// Variables another program's AppImage left in the environment start nothing of theirs.
TEST_F(AutostartTest, AnAppImageVariableThisProgramDoesNotRunFromIsIgnored) {
  fs::path appimage = root_ / "Other.AppImage";
  write_text(appimage, "");
  fs::path other_mount = root_ / ".mount_Other";
  fs::create_directories(other_mount);
  fs::path gone = root_ / "gone.AppImage";
  struct Case {
    const char* name;
    const char* appimage;
    const char* appdir;
  };
  // In every case either APPDIR does not hold this program or the image file is missing or empty,
  // so the entry must start the executable.
  const Case cases[] = {
      {"no APPDIR", appimage.c_str(), nullptr},
      {"another image's APPDIR", appimage.c_str(), other_mount.c_str()},
      {"a relative APPDIR", appimage.c_str(), "."},
      {"no such file", gone.c_str(), other_mount.c_str()},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    ScopedEnv env("APPIMAGE", c.appimage);
    ScopedEnv appdir("APPDIR", c.appdir);
    ASSERT_TRUE(autostart().enable().ok()) << c.name;
    EXPECT_EQ(launched_argv(read_text(entry_file())).at(0), current_executable()->string())
        << c.name;
  }
}

TEST(DesktopExecValue, StartsExactlyTheGivenArguments) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"/usr/bin/corvella", {"--background"}},
      {"/opt/My Apps/corvella", {"--background"}},
      {"/opt/q\"uote/d$llar/b`tick/back\\slash/100%", {}},
      {"/bin/x",
       {"two words", "", "it's", "50%", "%u", "a\\b", "line\nbreak", "tab\there", "$HOME"}},
  };
  for (const Case& c : cases) {
    // Wraps the value in a minimal entry and parses it back. Quotes, dollar signs, backticks,
    // backslashes, "%" sequences, empty strings and control characters must each reach argv
    // unchanged.
    std::string text = "[Desktop Entry]\nExec=" + desktop_exec_value(c.program, c.args) + "\n";
    std::vector<std::string> expected{c.program};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(launched_argv(text), expected) << text;
  }
}

TEST(DesktopStringValue, SurvivesTheKeyFileReader) {
  for (const char* name :
       {"Corvella", " leading space", "two\nlines", "back\\slash", "tab\tstop"}) {
    // Leading spaces, newlines, tabs and backslashes must come back unchanged from the key file
    // reader.
    std::string text = std::string("[Desktop Entry]\nName=") + desktop_string_value(name) + "\n";
    EXPECT_EQ(entry_value(text, "Name"), name);
  }
}

TEST(CurrentExecutable, IsThisTestProgram) {
  Result<fs::path> program = current_executable();
  ASSERT_TRUE(program.ok()) << program.error().message;
  EXPECT_TRUE(program->is_absolute());
  // equivalent compares the files themselves, so a path to the same binary by another route still
  // passes.
  EXPECT_TRUE(fs::equivalent(*program, "/proc/self/exe"));
}

}  // namespace
}  // namespace corvella::fw
