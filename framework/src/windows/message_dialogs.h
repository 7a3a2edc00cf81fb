// Modal message dialogs: shown on the main thread, reachable from any thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvella::fw {

struct DialogButton {
  std::string label;
  int response;  // a GtkResponseType or any non-negative code
};

// The active top-level window, or null when no window of this process has the focus. Main
// thread only.
GtkWindow* active_parent_window();

// Shows one modal dialog and answers the person's response; closing it answers
// GTK_RESPONSE_DELETE_EVENT. The texts are shown literally, never as markup. Main thread only.
int run_message_dialog(GtkMessageType type, const std::string& primary,
                       const std::string& secondary, const std::vector<DialogButton>& buttons);

// A question with the cancel button first (and default) and the confirm button second. Callable
// from any thread; other threads wait for the answer. True only for the confirm button: a
// dismissed dialog, or one the main loop dropped without showing, is a refusal.
bool confirm_on_main_thread(const std::string& title, const std::string& body,
                            const std::string& confirm_label, const std::string& cancel_label);

// The same question without waiting (its window titled too): the dialog is shown from the main
// loop, not modal, and `answered` runs there once with the person's choice (false when dismissed,
// or when the dialog goes unanswered or unshown). No nested main loop runs, so it may be asked from
// inside a handler.
void ask_on_main(const std::string& title, const std::string& body,
                 const std::string& confirm_label, const std::string& cancel_label,
                 std::function<void(bool confirmed)> answered);

// The same question asked on the main thread for `owner`, shown over it and modal to it alone
// (other windows stay usable; without an owner it stands alone, not modal). `answered` runs once:
// true for the confirm button, false when the person cancels or dismisses it, and nothing when the
// dialog goes unanswered (above all when `owner` goes first: the dialog goes with it).
// Main thread only.
void ask_for_window(GtkWindow* owner, const std::string& title, const std::string& body,
                    const std::string& confirm_label, const std::string& cancel_label,
                    std::function<void(std::optional<bool> confirmed)> answered);

// Shows a dialog with a window title and no parent, and returns at once: no loop runs inside the
// caller. `answer` runs once on the main thread with the response (GTK_RESPONSE_DELETE_EVENT
// when the dialog is closed without a button). Callable from any thread.
void show_message_dialog(GtkMessageType type, const std::string& title, const std::string& message,
                         const std::vector<DialogButton>& buttons,
                         std::function<void(int response)> answer);

// A warning with one "OK" button, shown without a loop of its own: it returns at once and the
// dialog goes when the person answers. Main thread only.
void show_warning(const std::string& primary, const std::string& secondary);

// The same warning over `owner`, gone with it (over the active window when null). Answers the
// dialog, which lives until the person answers it or its owner goes: a caller that shows one
// warning at a time watches its "destroy" signal. Main thread only.
GtkWidget* show_warning_over(GtkWindow* owner, const std::string& primary,
                             const std::string& secondary);

// The same from any thread; returns at once and nobody waits for it.
void show_warning_on_main(const std::string& primary, const std::string& secondary);

}  // namespace corvella::fw
