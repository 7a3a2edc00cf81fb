#include "windows/message_dialogs.h"

#include "base/main_thread.h"

namespace corvella::fw {

GtkWindow* active_parent_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_WINDOW(item->data) && gtk_window_is_active(GTK_WINDOW(item->data))) {
      active = GTK_WINDOW(item->data);
      break;
    }
  }
  g_list_free(toplevels);
  return active;
}

int run_message_dialog(GtkMessageType type, const std::string& primary,
                       const std::string& secondary, const std::vector<DialogButton>& buttons) {
  GtkWidget* dialog = gtk_message_dialog_new(active_parent_window(), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", primary.c_str());
  if (!secondary.empty()) g_object_set(dialog, "secondary-text", secondary.c_str(), nullptr);
  for (const auto& button : buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), button.response);
  if (!buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[0].response);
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
  return response == GTK_RESPONSE_OK;
}

void show_warning_on_main(const std::string& primary, const std::string& secondary) {
  post_to_main([primary, secondary] {
    run_message_dialog(GTK_MESSAGE_WARNING, primary, secondary, {{"OK", GTK_RESPONSE_OK}});
  });
}

}  // namespace corvella::fw
