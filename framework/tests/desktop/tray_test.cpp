/*
 * Tests the tray built by build_tray against the live GTK widgets it creates. The tray's menu is
 * found by searching the toplevel windows for a menu that holds a given label. Each test gives its
 * menu a different "Open" label, so it cannot find a menu left behind by another test. The tests
 * skip when build_tray reports that it cannot work, except the one checking that an empty id is
 * refused.
 */
#include "desktop/tray.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

namespace fs = std::filesystem;

// Non-blocking iterations in a loop until the deadline, so it returns on time even when nothing is
// pending.
void run_loop_for(gint64 microseconds) {
  gint64 deadline = g_get_monotonic_time() + microseconds;
  while (g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  GListPtr list(gtk_container_get_children(GTK_CONTAINER(container)));
  std::vector<GtkWidget*> children;
  for (GList* it = list.get(); it; it = it->next) children.push_back(GTK_WIDGET(it->data));
  return children;
}

// The tray's menu is not handed out; it is found as the popup window GTK gives every menu.
GtkWidget* find_menu_holding(const std::string& label) {
  GListPtr toplevels(gtk_window_list_toplevels());
  GtkWidget* found = nullptr;
  for (GList* it = toplevels.get(); it && !found; it = it->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    // A toplevel that holds no menu is skipped.
    if (!child || !GTK_IS_MENU(child)) continue;
    for (GtkWidget* item : children_of(child)) {
      const char* text =
          GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
      if (text && label == text) found = child;
    }
  }
  return found;
}

GtkMenuItem* find_item(GtkWidget* menu, const std::string& label) {
  for (GtkWidget* item : children_of(menu)) {
    // A separator is also a GtkMenuItem, but its label is null, so the null check skips it.
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (text && label == text) return GTK_MENU_ITEM(item);
  }
  return nullptr;
}

class TrayTest : public ::testing::Test {
 protected:
  // gtk_init_check fails instead of aborting when no display is available, and the assert turns
  // that into a failure.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  // Lets main-loop work left pending by the test's tray run before the next test starts.
  void TearDown() override { run_loop_for(50'000); }

  TrayOptions options(const std::string& open_text) {
    TrayOptions result;
    result.id = "corvella-tray-test";
    result.tooltip = "Corvella";
    // The middle item has an empty id and label; the menu test expects it to become a separator.
    result.menu = {{"cv-tray-open", open_text}, {"", ""}, {"cv-tray-quit", "Quit"}};
    result.on_menu = [this](const std::string& id) { chosen_.push_back(id); };
    return result;
  }

  std::vector<std::string> chosen_;
};

TEST_F(TrayTest, BuildsOrSaysWhyNot) {
  Result<std::unique_ptr<Tray>> tray = build_tray(options("Open (builds)"));
  if (tray.ok()) {
    EXPECT_NE(tray.value(), nullptr);
  } else {
    EXPECT_FALSE(tray.error().message.empty());
  }
}

TEST_F(TrayTest, MenuItemsReportTheirIdsAndGoWithTheTray) {
  Result<std::unique_ptr<Tray>> tray = build_tray(options("Open (menu)"));
  if (!tray.ok()) GTEST_SKIP() << "no indicator library: " << tray.error().message;

  GtkWidget* menu = find_menu_holding("Open (menu)");
  ASSERT_NE(menu, nullptr);
  std::vector<GtkWidget*> items = children_of(menu);
  ASSERT_EQ(items.size(), 3u);
  // The separator sits between the two labelled items.
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));

  gtk_menu_item_activate(find_item(menu, "Quit"));
  gtk_menu_item_activate(find_item(menu, "Open (menu)"));
  // Ids arrive in the order the items were activated, not the order they appear in the menu.
  EXPECT_EQ(chosen_, (std::vector<std::string>{"cv-tray-quit", "cv-tray-open"}));

  tray.value().reset();
  // Destroying the tray also takes its menu out of the toplevels.
  EXPECT_EQ(find_menu_holding("Open (menu)"), nullptr);
}

TEST_F(TrayTest, AMenuHandlerMayRemoveTheTray) {
  Result<std::unique_ptr<Tray>> tray = build_tray(options("Open (quit)"));
  if (!tray.ok()) GTEST_SKIP() << "no indicator library: " << tray.error().message;
  std::unique_ptr<Tray> owned = std::move(tray.value());

  TrayOptions again = options("Open (quit 2)");
  std::string seen;
  again.on_menu = [&](const std::string& id) {
    // The handler destroys the very tray whose item invoked it; the test then checks that the call
    // returns normally.
    owned.reset();
    seen = id;
  };
  Result<std::unique_ptr<Tray>> second = build_tray(std::move(again));
  ASSERT_TRUE(second.ok());
  // Replacing owned destroys the first tray, so from here owned holds the tray that the handler
  // resets.
  owned = std::move(second.value());

  gtk_menu_item_activate(find_item(find_menu_holding("Open (quit 2)"), "Quit"));
  EXPECT_EQ(seen, "cv-tray-quit");
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(find_menu_holding("Open (quit 2)"), nullptr);
}

TEST_F(TrayTest, TheIconFileLivesAsLongAsTheTray) {
  GCharPtr dir(g_dir_make_tmp("tray-test-XXXXXX", nullptr));
  ASSERT_NE(dir, nullptr);
  fs::path runtime_dir = dir.get();
  // An unset variable is saved as empty, so an empty value is also restored as unset.
  std::string old_runtime_dir = g_getenv("XDG_RUNTIME_DIR") ? g_getenv("XDG_RUNTIME_DIR") : "";
  g_setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), TRUE);

  // The pixbuf is dropped when the lambda returns, before the tray's icon file is checked.
  Result<std::unique_ptr<Tray>> tray = [&] {
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32));
    gdk_pixbuf_fill(pixbuf.get(), 0x3366ccff);
    TrayOptions with_icon = options("Open (icon)");
    with_icon.icon = pixbuf.get();
    return build_tray(std::move(with_icon));
  }();

  if (tray.ok()) {
    std::vector<fs::path> pngs;
    // Exactly one non-empty PNG must appear somewhere under the runtime folder while the tray
    // exists.
    for (const auto& entry : fs::recursive_directory_iterator(runtime_dir)) {
      if (entry.path().extension() == ".png") pngs.push_back(entry.path());
    }
    ASSERT_EQ(pngs.size(), 1u);
    EXPECT_GT(fs::file_size(pngs[0]), 0u);
    tray.value().reset();
    EXPECT_TRUE(fs::is_empty(runtime_dir)) << "the icon and its folder are removed";
  }

  if (old_runtime_dir.empty()) {
    g_unsetenv("XDG_RUNTIME_DIR");
  } else {
    g_setenv("XDG_RUNTIME_DIR", old_runtime_dir.c_str(), TRUE);
  }
  fs::remove_all(runtime_dir);
  // Skipped only after the variable and the folder are restored, so a missing library leaves
  // nothing behind.
  if (!tray.ok()) GTEST_SKIP() << "no indicator library: " << tray.error().message;
}

TEST_F(TrayTest, AnIdIsRequired) {
  TrayOptions nameless = options("Open (nameless)");
  nameless.id.clear();
  Result<std::unique_ptr<Tray>> tray = build_tray(std::move(nameless));
  ASSERT_FALSE(tray.ok());
  EXPECT_FALSE(tray.error().message.empty());
}

}  // namespace
}  // namespace corvella::fw
