/*
 * Exercises the blocking confirmation and the non-blocking per-window question of the message
 * dialog module under a real GTK main loop. The fixture starts GTK once and marks the test thread
 * as the main thread. ask_from_worker then calls confirm_on_main_thread from a second thread while
 * this thread pumps events, and a 20 ms timer finds the dialog, optionally inspects it, and
 * answers it once. The ask_for_window tests answer the dialog directly, or destroy its owner
 * window, and record how often the callback fires and with what.
 */
#include "windows/message_dialogs.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"

#include "dialog_test_support.h"

namespace corvella::fw {
namespace {

using testing::find_message_dialog;
using testing::run_until;

// Reaches the buttons' container through the Cancel button's parent, so a dialog without a Cancel
// response gives an empty list. Labels come in container order, which the tests compare as the
// visible order, Cancel first.
std::vector<std::string> button_labels(GtkMessageDialog* dialog) {
  std::vector<std::string> labels;
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  if (!cancel) return labels;
  GtkWidget* area = gtk_widget_get_parent(cancel);
  GListPtr children(gtk_container_get_children(GTK_CONTAINER(area)));
  for (GList* it = children.get(); it; it = it->next)
    if (GTK_IS_BUTTON(it->data)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(it->data)));
  return labels;
}

class MessageDialogs : public ::testing::Test {
 protected:
  // mark_main_thread makes this thread the one the worker's confirmation is shown on, so the
  // pumping in ask_from_worker is what lets the dialog appear at all.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    mark_main_thread();
  }

  // Asks from a worker thread; the dialog runs its own modal loop on this thread, so a timer
  // inside that loop finds it and answers it with `response`.
  bool ask_from_worker(const std::string& title, const std::string& body, int response,
                       std::function<void(GtkMessageDialog*)> inspect = {}) {
    struct Answerer {
      int response;
      std::function<void(GtkMessageDialog*)> inspect;
      bool answered = false;
    } answerer{response, std::move(inspect)};
    // The callback returns G_SOURCE_CONTINUE even after answering, so only g_source_remove below
    // stops it. It polls because the dialog appears only once the worker's request reaches this
    // thread.
    guint timer = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Answerer*>(data);
          GtkMessageDialog* dialog = find_message_dialog();
          // Ticks before the dialog exists do nothing, and so do ticks after the answer, so the
          // dialog never receives a second response.
          if (!dialog || self->answered) return G_SOURCE_CONTINUE;
          if (self->inspect) self->inspect(dialog);
          self->answered = true;
          gtk_dialog_response(GTK_DIALOG(dialog), self->response);
          return G_SOURCE_CONTINUE;
        },
        &answerer);
    // Atomic because the worker writes it while the predicate on this thread reads it.
    std::atomic<bool> finished = false;
    bool answer = false;
    std::thread worker([&] {
      answer = confirm_on_main_thread(title, body, "Allow", "Cancel");
      finished = true;
    });
    // Events must be pumped here, because the worker's question is shown on this thread. The timer
    // is removed before returning because it holds a pointer to the stack-local answerer.
    EXPECT_TRUE(run_until([&] { return finished.load(); }));
    worker.join();
    g_source_remove(timer);
    EXPECT_TRUE(answerer.answered);
    return answer;
  }
};

TEST_F(MessageDialogs, ConfirmationIsAQuestionWithCancelFirstAndDefault) {
  bool answer = ask_from_worker("Allow 100% of it?", "", GTK_RESPONSE_OK, [](auto* dialog) {
    EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Cancel", "Allow"}));
    GtkMessageType type;
    gchar* raw_text = nullptr;
    gchar* raw_secondary = nullptr;
    g_object_get(dialog, "message-type", &type, "text", &raw_text, "secondary-text", &raw_secondary,
                 nullptr);
    GCharPtr text(raw_text);
    GCharPtr secondary(raw_secondary);
    EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
    EXPECT_STREQ(text.get(), "Allow 100% of it?");
    // An empty body yields null secondary text, not an empty string.
    EXPECT_EQ(secondary, nullptr);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(gtk_widget_has_default(cancel) || gtk_widget_is_focus(cancel));
  });
  EXPECT_TRUE(answer);
}

// Closing the window (DELETE_EVENT) and pressing Cancel both count as a refusal. The body's tags
// are expected back verbatim, not parsed as markup.
TEST_F(MessageDialogs, DismissingOrCancellingIsARefusal) {
  EXPECT_FALSE(
      ask_from_worker("Share?", "<b>not markup</b>", GTK_RESPONSE_DELETE_EVENT, [](auto* dialog) {
        gchar* raw_secondary = nullptr;
        g_object_get(dialog, "secondary-text", &raw_secondary, nullptr);
        GCharPtr secondary(raw_secondary);
        EXPECT_STREQ(secondary.get(), "<b>not markup</b>");
      }));
  EXPECT_FALSE(ask_from_worker("Share?", "", GTK_RESPONSE_CANCEL));
}

// The callback runs inside gtk_dialog_response, so the answer is already recorded on the next
// line. Destroying the owner afterwards must not call it again.
TEST_F(MessageDialogs, AQuestionForAWindowReturnsAtOnceAndIsAnsweredOnce) {
  GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::vector<std::optional<bool>> answers;
  ask_for_window(GTK_WINDOW(owner), "Print from Notes", "", "Print\u2026", "Cancel",
                 [&answers](std::optional<bool> confirmed) { answers.push_back(confirmed); });
  // Nothing waited for the person: the dialog is up and unanswered.
  GtkMessageDialog* dialog = find_message_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Cancel", "Print\u2026"}));
  EXPECT_TRUE(answers.empty());
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  EXPECT_EQ(answers, std::vector<std::optional<bool>>{true});
  EXPECT_EQ(find_message_dialog(), nullptr);
  // The window going after the answer changes nothing.
  gtk_widget_destroy(owner);
  EXPECT_EQ(answers, std::vector<std::optional<bool>>{true});
}

TEST_F(MessageDialogs, AQuestionWhoseWindowGoesEndsUnansweredOnce) {
  GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::vector<std::string> answers;
  // Each callback records its name plus the outcome: nullopt gives "unanswered", true gives "yes",
  // and false gives "no".
  auto keep = [&answers](const char* name) {
    return [&answers, name](std::optional<bool> confirmed) {
      answers.push_back(std::string(name) + (!confirmed   ? " unanswered"
                                             : *confirmed ? " yes"
                                                          : " no"));
    };
  };
  ask_for_window(GTK_WINDOW(owner), "Allow notes to do this?", "", "Allow", "Cancel",
                 keep("first"));
  ask_for_window(GTK_WINDOW(other), "Allow chess to do this?", "", "Allow", "Cancel",
                 keep("second"));
  gtk_widget_destroy(owner);
  EXPECT_EQ(answers, std::vector<std::string>{"first unanswered"});
  // The other window's question is still open, and answered on its own.
  GtkMessageDialog* left = find_message_dialog();
  ASSERT_NE(left, nullptr);
  gtk_dialog_response(GTK_DIALOG(left), GTK_RESPONSE_DELETE_EVENT);
  EXPECT_EQ(answers, (std::vector<std::string>{"first unanswered", "second no"}));
  gtk_widget_destroy(other);
  EXPECT_EQ(answers.size(), 2u);
}

}  // namespace
}  // namespace corvella::fw
