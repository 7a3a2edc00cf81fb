// Windows as the application builds them: a question of one window holds that window alone, and
// a window whose main frame is fenced loads its first page once the fence stands.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "application/application.h"
#include "dialog_test_support.h"
#include "windows/message_dialogs.h"

namespace corvella::fw {
namespace {

using testing::find_message_dialog;
using testing::run_until;

// Builds an App from a minimal context; a failed build is reported, and value() is still taken.
App build_app() {
  AppContext context;
  context.identifier = "app.corvella.framework-test";
  context.package.version = "0.3.4";
  auto built = Builder(std::move(context)).build();
  EXPECT_TRUE(built) << built.error().message;
  return std::move(built).value();
}

// Each window starts on about:blank, and a non-empty fence becomes main_frame_origins. Returns
// null on failure so tests can assert on it.
std::shared_ptr<Window> open_window(App& app, const std::string& label,
                                    std::vector<std::string> fence = {}) {
  WindowOptions options;
  options.label = label;
  options.url = "about:blank";
  options.main_frame_origins = std::move(fence);
  auto built = app.build_window(std::move(options));
  EXPECT_TRUE(built) << built.error().message;
  return built ? *built : nullptr;
}

TEST(ShellWindows, AQuestionOfOneWindowHoldsThatWindowAlone) {
  App app = build_app();
  auto notes = open_window(app, "notes");
  auto weather = open_window(app, "weather");
  ASSERT_TRUE(notes && weather);
  std::vector<std::optional<bool>> answers;
  // With a parent window, the question must be modal and transient for that window.
  ask_for_window(notes->gtk_window(), "Allow Notes to use your camera?", "", "Allow",
                 "Don\u2019t allow",
                 [&answers](std::optional<bool> allowed) { answers.push_back(allowed); });
  GtkMessageDialog* dialog = find_message_dialog();
  ASSERT_NE(dialog, nullptr);
  GtkWindow* question = GTK_WINDOW(dialog);
  EXPECT_TRUE(gtk_window_get_modal(question));
  EXPECT_EQ(gtk_window_get_transient_for(question), notes->gtk_window());
  // The question holds its own window's input; the other window's group holds nothing.
  GtkWindowGroup* notes_group = gtk_window_get_group(notes->gtk_window());
  GtkWindowGroup* weather_group = gtk_window_get_group(weather->gtk_window());
  // Each window has its own group, so a grab in one cannot block input to the other.
  EXPECT_NE(notes_group, weather_group);
  EXPECT_EQ(gtk_window_get_group(question), notes_group);
  EXPECT_EQ(gtk_window_group_get_current_grab(notes_group), GTK_WIDGET(question));
  EXPECT_EQ(gtk_window_group_get_current_grab(weather_group), nullptr);
  // Still answered through the callback, with no loop of its own.
  EXPECT_TRUE(answers.empty());
  // Cancel maps to false, which arrives during gtk_dialog_response and releases the grab.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(answers, std::vector<std::optional<bool>>{false});
  EXPECT_EQ(gtk_window_group_get_current_grab(notes_group), nullptr);
  ASSERT_TRUE(notes->destroy());
  ASSERT_TRUE(weather->destroy());
}

TEST(ShellWindows, AQuestionWithoutItsWindowHoldsNothing) {
  App app = build_app();
  auto notes = open_window(app, "notes");
  ASSERT_TRUE(notes);
  std::vector<std::optional<bool>> answers;
  // With no parent, the question is neither modal nor grabs any window's input.
  ask_for_window(nullptr, "Couldn\u2019t sign in to Notes", "", "Open Corvella", "Close",
                 [&answers](std::optional<bool> confirmed) { answers.push_back(confirmed); });
  GtkMessageDialog* dialog = find_message_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(gtk_window_group_get_current_grab(gtk_window_get_group(notes->gtk_window())), nullptr);
  // OK maps to true.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  EXPECT_EQ(answers, std::vector<std::optional<bool>>{true});
  ASSERT_TRUE(notes->destroy());
}

TEST(ShellWindows, AFencedWindowLoadsTheLatestPageAskedForOnceTheFenceStands) {
  App app = build_app();
  auto fenced = open_window(app, "fenced", {"https://notes.corvella.page"});
  ASSERT_TRUE(fenced);
  // Right after building, the fence is not up yet and loads are held.
  EXPECT_FALSE(fenced->main_frame_fenced());
  // A page asked for while the fence goes up replaces the first one.
  ASSERT_TRUE(fenced->navigate("data:text/html,<title>second</title>"));
  ASSERT_TRUE(run_until([&] { return fenced->main_frame_fenced(); }));
  // The latest address asked for loads, not the first about:blank.
  ASSERT_TRUE(run_until(
      [&] { return fenced->url().value_or("") == "data:text/html,<title>second</title>"; }));
  // A second window of the same origins finds the fence made already.
  auto again = open_window(app, "again", {"https://notes.corvella.page"});
  ASSERT_TRUE(again);
  ASSERT_TRUE(run_until([&] { return again->main_frame_fenced(); }));
  ASSERT_TRUE(fenced->destroy());
  ASSERT_TRUE(again->destroy());
}

TEST(ShellWindows, APageAloneNeverActivatesItsWindow) {
  App app = build_app();
  auto notes = open_window(app, "notes");
  ASSERT_TRUE(notes);
  // With no input noted there is no activation. One note_input allows one take, and a second take
  // fails because it was used up.
  EXPECT_FALSE(notes->take_activation());
  notes->note_input();
  EXPECT_TRUE(notes->take_activation());
  EXPECT_FALSE(notes->take_activation());
  ASSERT_TRUE(notes->destroy());
}

}  // namespace
}  // namespace corvella::fw
