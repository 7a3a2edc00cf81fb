// The question the self-update asks before it installs: its words, its buttons in their order,
// and what each way of answering it means.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "dialog_test_support.h"
#include "update_task.h"

namespace corvella::app {
namespace {

using fw::testing::dialog_text;
using fw::testing::find_message_dialog;
using fw::testing::run_until;

// Walks the widget tree depth first. A button is recorded and its children are not searched; each
// container's children are visited in the order GTK returns them, and GListPtr frees that list
// afterwards.
void collect_buttons(GtkWidget* widget, std::vector<GtkButton*>& buttons) {
  if (GTK_IS_BUTTON(widget)) {
    buttons.push_back(GTK_BUTTON(widget));
  } else if (GTK_IS_CONTAINER(widget)) {
    fw::GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList* it = children.get(); it; it = it->next)
      collect_buttons(GTK_WIDGET(it->data), buttons);
  }
}

// The dialog's buttons in the order they are shown.
std::vector<GtkButton*> buttons_of(GtkMessageDialog* dialog) {
  std::vector<GtkButton*> buttons;
  collect_buttons(GTK_WIDGET(dialog), buttons);
  return buttons;
}

// The label as it is shown: the underscore only marks the Alt key's letter.
std::string shown_label(GtkButton* button) {
  const gchar* text = gtk_button_get_label(button);
  std::string label = text ? text : "";
  if (gtk_button_get_use_underline(button)) std::erase(label, '_');
  return label;
}

class UpdateDialog : public ::testing::Test {
 protected:
  // Runs once for the suite: GTK has to initialise, and this thread is marked as the main thread
  // before any dialog is asked for.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    fw::mark_main_thread();
  }

  // Clears the previous answer, asks about version "0.3.5", and runs the loop until a message
  // dialog shows up. It returns that dialog, or null if none appeared.
  GtkMessageDialog* ask() {
    answer_.reset();
    ask_to_restart("0.3.5", [this](bool restart_now) { answer_ = restart_now; });
    EXPECT_TRUE(run_until([] { return find_message_dialog() != nullptr; }));
    return find_message_dialog();
  }

  // Waits both for the callback and for the dialog to go away, then returns the answer; the answer
  // stays empty if the callback never ran.
  std::optional<bool> answered() {
    EXPECT_TRUE(run_until([this] { return answer_.has_value(); }));
    EXPECT_TRUE(run_until([] { return find_message_dialog() == nullptr; }))
        << "the dialog goes once it is answered";
    return answer_;
  }

  std::optional<bool> answer_;
};

TEST_F(UpdateDialog, AsksInTheseWordsWithLaterBeforeRestartNow) {
  GtkMessageDialog* dialog = ask();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Update Corvella");
  EXPECT_EQ(dialog_text(dialog, "text"),
            "Corvella 0.3.5 is ready to install. It takes a few seconds; your apps reopen where "
            "you left them.");
  EXPECT_EQ(dialog_text(dialog, "secondary-text"), "");
  GtkMessageType type = GTK_MESSAGE_OTHER;
  g_object_get(dialog, "message-type", &type, nullptr);
  EXPECT_EQ(type, GTK_MESSAGE_INFO);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr) << "no parent window";
  std::vector<std::string> labels;
  for (GtkButton* button : buttons_of(dialog)) labels.push_back(shown_label(button));
  EXPECT_EQ(labels, (std::vector<std::string>{"Later", "Restart now"}));
  // Closing the dialog answers it; waiting for that answer leaves no open dialog for the next
  // test.
  gtk_window_close(GTK_WINDOW(dialog));
  (void)answered();
}

TEST_F(UpdateDialog, OnlyRestartNowConsents) {
  struct Case {
    const char* how;
    bool expected;
  };
  // Each way of answering is run against a fresh dialog. Buttons are found by their shown label,
  // and closing the window is expected to count as refusal, the same as Later.
  for (const Case& c : {Case{"Restart now", true}, Case{"Later", false}, Case{"closed", false}}) {
    GtkMessageDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr) << c.how;
    const std::string how = c.how;
    if (how == "closed") {
      gtk_window_close(GTK_WINDOW(dialog));
    } else {
      GtkButton* chosen = nullptr;
      for (GtkButton* button : buttons_of(dialog))
        if (shown_label(button) == how) chosen = button;
      ASSERT_NE(chosen, nullptr) << c.how;
      gtk_button_clicked(chosen);  // the dialog and its buttons go with the answer
    }
    EXPECT_EQ(answered(), c.expected) << c.how;
  }
}

}  // namespace
}  // namespace corvella::app
