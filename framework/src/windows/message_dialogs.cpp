/*
 * Message and question dialogs in two styles: run_message_dialog blocks in a nested loop, while
 * the others show the dialog and return, answering through a callback when the response signal
 * fires. Callers on other threads reach the main thread through call_on_main or post_to_main.
 * Question callbacks live in a QuestionAnswer whose destructor answers nullopt when the dialog
 * goes unanswered, so each callback runs once.
 */
#include "windows/message_dialogs.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/gobject_ptr.h"
#include "base/main_thread.h"

namespace corvella::fw {

GtkWindow* active_parent_window() {
  GListPtr toplevels(gtk_window_list_toplevels());
  // The list is owned by GListPtr, the windows in it are not; the first active window found wins.
  for (GList* item = toplevels.get(); item; item = item->next) {
    if (GTK_IS_WINDOW(item->data) && gtk_window_is_active(GTK_WINDOW(item->data)))
      return GTK_WINDOW(item->data);
  }
  return nullptr;
}

int run_message_dialog(GtkMessageType type, const std::string& primary,
                       const std::string& secondary, const std::vector<DialogButton>& buttons) {
  GtkWidget* dialog = gtk_message_dialog_new(active_parent_window(), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", primary.c_str());
  if (!secondary.empty()) g_object_set(dialog, "secondary-text", secondary.c_str(), nullptr);
  for (const auto& button : buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), button.response);
  // Enter picks the first button given; an empty list leaves no default.
  if (!buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[0].response);
  // Runs a nested main loop until a button or closing the window gives a response.
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

bool confirm_on_main_thread(const std::string& title, const std::string& body,
                            const std::string& confirm_label, const std::string& cancel_label) {
  auto response = call_on_main<int>([title, body, confirm_label, cancel_label] {
    return run_message_dialog(
        GTK_MESSAGE_QUESTION, title, body,
        {{cancel_label, GTK_RESPONSE_CANCEL}, {confirm_label, GTK_RESPONSE_OK}});
  });
  // Only OK confirms: cancel, closing (GTK_RESPONSE_DELETE_EVENT) or any other code is false.
  return response == GTK_RESPONSE_OK;
}

namespace {

// Gives the person's answer once; a dialog destroyed without an answer (its owner went, or the
// loop dropped it) answers false.
struct QuestionAnswer {
  std::function<void(std::optional<bool>)> answered;
  ~QuestionAnswer() {
    if (answered) answered(std::nullopt);
  }
};

void on_question_answered(GtkDialog* dialog, int response, gpointer data) {
  // Emptied before the destroy so that the QuestionAnswer destructor, run whenever the closure is
  // dropped, finds nothing left to answer and the callback runs once.
  auto callback = std::exchange(static_cast<QuestionAnswer*>(data)->answered, nullptr);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (callback) callback(response == GTK_RESPONSE_OK);
}

// Frees the answer when its closure is dropped; an answer still held then reports nullopt.
void delete_answer(gpointer data, GClosure*) { delete static_cast<QuestionAnswer*>(data); }

// No loop of its own: the question waits while everything runs on, so that several (of
// different windows) can wait at once and each is answered whenever the person likes. Modal, it
// holds its parent window only: each shell window has a window group of its own, which the
// dialog joins as the parent's transient.
GtkWidget* show_question(GtkWindow* parent, bool modal, const std::string& title,
                         const std::string& body, const std::string& confirm_label,
                         const std::string& cancel_label,
                         std::function<void(std::optional<bool>)> answered) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, modal ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (!body.empty()) g_object_set(dialog, "secondary-text", body.c_str(), nullptr);
  gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), confirm_label.c_str(), GTK_RESPONSE_OK);
  // Enter cancels, so a stray key press never confirms.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_question_answered),
                        new QuestionAnswer{std::move(answered)}, delete_answer, GConnectFlags(0));
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace

void ask_on_main(const std::string& title, const std::string& body,
                 const std::string& confirm_label, const std::string& cancel_label,
                 std::function<void(bool confirmed)> answered) {
  // Shared between the two callables given to post_to_main so that only one of them can answer.
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(answered));
  post_to_main(
      [title, body, confirm_label, cancel_label, shared] {
        show_question(active_parent_window(), false, title, body, confirm_label, cancel_label,
                      [answered = std::exchange(*shared, nullptr)](std::optional<bool> confirmed) {
                        if (answered) answered(confirmed.value_or(false));
                      });
      },
      [shared] {
        // Answers false only while the slot still holds the callback, which means the dialog was
        // never shown.
        if (*shared) (*shared)(false);
      });
}

void ask_for_window(GtkWindow* owner, const std::string& title, const std::string& body,
                    const std::string& confirm_label, const std::string& cancel_label,
                    std::function<void(std::optional<bool> confirmed)> answered) {
  // Without an owner the question is not modal and not tied to any window's lifetime.
  if (!owner) {
    show_question(active_parent_window(), false, title, body, confirm_label, cancel_label,
                  std::move(answered));
    return;
  }
  GtkWidget* dialog =
      show_question(owner, true, title, body, confirm_label, cancel_label, std::move(answered));
  // The dialog dies with its owner; its closure then answers nullopt.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
}

void show_message_dialog(GtkMessageType type, const std::string& title, const std::string& message,
                         const std::vector<DialogButton>& buttons,
                         std::function<void(int response)> answer) {
  // answer is moved into the posted callable and from there onto the heap, where the closure's
  // destroy function frees it.
  post_to_main([type, title, message, buttons, answer = std::move(answer)]() mutable {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                               "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    for (const auto& button : buttons)
      gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), button.response);
    using Answer = std::function<void(int)>;
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
          (*static_cast<Answer*>(data))(response);
          gtk_widget_destroy(GTK_WIDGET(shown));
        }),
        new Answer(std::move(answer)),
        [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(dialog));
  });
}

void show_warning(const std::string& primary, const std::string& secondary) {
  (void)show_warning_over(nullptr, primary, secondary);
}

GtkWidget* show_warning_over(GtkWindow* owner, const std::string& primary,
                             const std::string& secondary) {
  // Only with an owner is the warning destroyed along with it; without one it stays until
  // answered.
  const auto flags =
      owner ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GTK_DIALOG_MODAL;
  GtkWidget* dialog =
      gtk_message_dialog_new(owner ? owner : active_parent_window(), flags, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_NONE, "%s", primary.c_str());
  if (!secondary.empty()) g_object_set(dialog, "secondary-text", secondary.c_str(), nullptr);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Any response, closing the window included, destroys the dialog.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  return dialog;
}

void show_warning_on_main(const std::string& primary, const std::string& secondary) {
  // Copies the texts so they outlive the caller's strings until the main loop runs the call.
  post_to_main([primary, secondary] { show_warning(primary, secondary); });
}

}  // namespace corvella::fw
