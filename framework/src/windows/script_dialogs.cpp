#include "windows/script_dialogs.h"
#include "url/url.h"

#include <gtk/gtk.h>

#include <string>

#include "base/webkit_ptr.h"

namespace corvella::fw {
namespace {

constexpr const char* kAttachedKey = "corvella-native-script-dialogs";

// One page dialog waiting for the user. The page's script stays blocked until the WebKit dialog
// is closed, which happens exactly once: when the native dialog goes away, for whatever reason.
struct PendingDialog {
  WebKitScriptDialogPtr script_dialog;
  GtkWidget* entry;  // prompt only; owned by the native dialog
};

GtkWindow* toplevel_window(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_widget_is_toplevel(toplevel) || !GTK_IS_WINDOW(toplevel)) return nullptr;
  return GTK_WINDOW(toplevel);
}

std::string page_host(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  const auto parsed = core::parse_url(uri);
  return parsed && parsed->host() ? *parsed->host() : std::string();
}

std::string dialog_title(WebKitWebView* view, GtkWindow* parent) {
  std::string host = page_host(view);
  if (!host.empty()) return host;
  const char* title = parent ? gtk_window_get_title(parent) : nullptr;
  return title ? title : "";
}

GtkWidget* new_message_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                              const char* text) {
  // The text is the page's: it is passed as an argument, never as a format.
  auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  return gtk_message_dialog_new(parent, flags, type, buttons, "%s", text);
}

GtkWidget* new_before_unload_dialog(GtkWindow* parent, const char* message) {
  GtkWidget* dialog = new_message_dialog(parent, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                         "Are you sure you want to leave this page?");
  if (message && *message) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message);
  }
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Stay", GTK_RESPONSE_CANCEL, "Leave", GTK_RESPONSE_OK,
                         nullptr);
  // Staying is the answer that cannot lose the user's work.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  return dialog;
}

GtkWidget* add_prompt_entry(GtkWidget* dialog, const char* default_text) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), default_text ? default_text : "");
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return entry;
}

GtkWidget* new_native_dialog(GtkWindow* parent, WebKitScriptDialog* script_dialog,
                             GtkWidget** entry) {
  const char* message = webkit_script_dialog_get_message(script_dialog);
  switch (webkit_script_dialog_get_dialog_type(script_dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return new_message_dialog(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, message);
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return new_message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, message);
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      GtkWidget* dialog =
          new_message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, message);
      *entry =
          add_prompt_entry(dialog, webkit_script_dialog_prompt_get_default_text(script_dialog));
      return dialog;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return new_before_unload_dialog(parent, message);
  }
  return nullptr;
}

void apply_answer(const PendingDialog& pending, bool accepted) {
  switch (webkit_script_dialog_get_dialog_type(pending.script_dialog.get())) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending.script_dialog.get(), accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the page's prompt() returns null, as for a cancelled prompt.
      if (accepted) {
        webkit_script_dialog_prompt_set_text(pending.script_dialog.get(),
                                             gtk_entry_get_text(GTK_ENTRY(pending.entry)));
      }
      break;
  }
}

void on_response(GtkDialog* dialog, int response, gpointer data) {
  apply_answer(*static_cast<PendingDialog*>(data), response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs once the native dialog is gone, whether answered, closed or destroyed with its window.
void finish_pending(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingDialog*>(data);
  webkit_script_dialog_close(pending->script_dialog.get());
  delete pending;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script_dialog, gpointer) {
  GtkWindow* parent = toplevel_window(view);
  GtkWidget* entry = nullptr;
  GtkWidget* dialog = new_native_dialog(parent, script_dialog, &entry);
  if (!dialog) return FALSE;  // a kind this code does not know: WebKit's own dialog handles it
  gtk_window_set_title(GTK_WINDOW(dialog), dialog_title(view, parent).c_str());

  auto* pending = new PendingDialog{WebKitScriptDialogPtr::retain(script_dialog), entry};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending, finish_pending,
                        GConnectFlags(0));
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace

void attach_native_script_dialogs(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), kAttachedKey)) return;
  g_object_set_data(G_OBJECT(view), kAttachedKey, GINT_TO_POINTER(1));
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace corvella::fw
