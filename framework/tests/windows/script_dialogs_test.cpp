/*
 * Loads small HTML pages into a WebKit view whose script dialogs are shown as native GTK message
 * dialogs, answers those dialogs from the test, and reads what the page got back through its
 * document title. Each page schedules one alert, confirm or prompt and writes "answer:" plus the
 * result into the title, and page_answer waits for that prefix. SetUp builds a fresh window and
 * view for every test, attaching the dialogs twice to show a repeat is harmless. TearDown destroys
 * any leftover dialog and the window, then pumps events for a while.
 */
#include "windows/script_dialogs.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "dialog_test_support.h"

namespace corvella::fw {
namespace {

using testing::find_message_dialog;
using testing::run_until;

// Prompt dialogs carry an entry in their message area. Confirm and alert dialogs have none, so
// this returns null for them.
GtkEntry* find_entry(GtkMessageDialog* dialog) {
  GListPtr children(
      gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog))));
  for (GList* it = children.get(); it; it = it->next) {
    if (GTK_IS_ENTRY(it->data)) return GTK_ENTRY(it->data);
  }
  return nullptr;
}

std::string text_of(GtkMessageDialog* dialog) {
  char* raw_text = nullptr;
  g_object_get(dialog, "text", &raw_text, nullptr);
  GCharPtr text(raw_text);
  // Missing text becomes an empty string, so the comparisons never see a null pointer.
  return text ? text.get() : "";
}

// A page that opens one dialog and writes what the dialog gave back into its title.
std::string page_calling(const std::string& call) {
  // String() turns every result into text. For example, an alert gives "undefined" and a cancelled
  // prompt gives "null", as the cases table expects.
  return "<html><body><script>setTimeout(() => { document.title = 'answer:' + String(" + call +
         "); }, 0);</script></body></html>";
}

class ScriptDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Asks WebKitGTK not to use its DMA-BUF renderer. It is set before GTK starts, and FALSE
    // leaves any value already in the environment.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Corvella Test");
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    attach_native_script_dialogs(view_);
    attach_native_script_dialogs(view_);  // a second attachment changes nothing
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    if (GtkMessageDialog* left = find_message_dialog()) gtk_widget_destroy(GTK_WIDGET(left));
    if (window_) gtk_widget_destroy(window_);
    // The predicate never holds, so this only pumps the main loop until the timeout, letting the
    // destroyed widgets' pending work finish before the next test.
    run_until([] { return false; }, 100'000);
  }

  GtkMessageDialog* open_dialog(const std::string& call, const char* base_uri) {
    webkit_web_view_load_html(view_, page_calling(call).c_str(), base_uri);
    // If no dialog appears before run_until gives up, this returns null, which the tests assert
    // against.
    run_until([] { return find_message_dialog() != nullptr; });
    return find_message_dialog();
  }

  std::string page_answer() {
    auto answered = [this] {
      const char* title = webkit_web_view_get_title(view_);
      return title && g_str_has_prefix(title, "answer:");
    };
    // A page that never writes the prefix reports "(no answer)", so a failing case shows a
    // readable value.
    if (!run_until(answered)) return "(no answer)";
    // Skips the seven-character prefix: "answer:true" becomes "true".
    return webkit_web_view_get_title(view_) + std::string("answer:").size();
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(ScriptDialogsTest, ConfirmShowsANativeDialogOverTheWindow) {
  GtkMessageDialog* dialog = open_dialog("confirm('Delete it?')", "https://dialogs.test/page");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text_of(dialog), "Delete it?");
  // The dialog is titled with the page's host, not the full URL.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "dialogs.test");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window_));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  EXPECT_EQ(page_answer(), "true");
  EXPECT_EQ(find_message_dialog(), nullptr);
}

TEST_F(ScriptDialogsTest, PageGetsWhatTheUserAnswered) {
  struct Case {
    const char* call;
    int response;  // 0: the dialog is destroyed without an answer
    const char* typed;
    const char* answer;
  };
  // For example, a prompt preset to 'preset' and confirmed with OK returns 'preset'. Typed text
  // replaces the preset. Cancel returns null even when text was typed.
  const Case cases[] = {
      {"confirm('x')", GTK_RESPONSE_OK, nullptr, "true"},
      {"confirm('x')", GTK_RESPONSE_CANCEL, nullptr, "false"},
      {"confirm('x')", GTK_RESPONSE_DELETE_EVENT, nullptr, "false"},
      {"confirm('x')", 0, nullptr, "false"},
      {"alert('x')", GTK_RESPONSE_OK, nullptr, "undefined"},
      {"prompt('Name?', 'preset')", GTK_RESPONSE_OK, nullptr, "preset"},
      {"prompt('Name?', 'preset')", GTK_RESPONSE_OK, "typed", "typed"},
      {"prompt('Name?')", GTK_RESPONSE_CANCEL, "typed", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " response " + std::to_string(c.response));
    GtkMessageDialog* dialog = open_dialog(c.call, "https://dialogs.test/");
    ASSERT_NE(dialog, nullptr);
    if (c.typed) {
      GtkEntry* entry = find_entry(dialog);
      ASSERT_NE(entry, nullptr);
      gtk_entry_set_text(entry, c.typed);
    }
    if (c.response == 0) {
      gtk_widget_destroy(GTK_WIDGET(dialog));
    } else {
      gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    }
    EXPECT_EQ(page_answer(), c.answer);
    // ASSERT stops the loop if a dialog is left over, since the next open_dialog would otherwise
    // find the old one.
    ASSERT_EQ(find_message_dialog(), nullptr);
  }
}

TEST_F(ScriptDialogsTest, AlertTextIsShownAsIs) {
  GtkMessageDialog* dialog = open_dialog("alert('100% <b>sure</b> %s')", "https://dialogs.test/");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text_of(dialog), "100% <b>sure</b> %s");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  EXPECT_EQ(page_answer(), "undefined");
}

TEST_F(ScriptDialogsTest, APageWithoutHostIsNamedByItsWindow) {
  // A null base URI gives the page no host, so the dialog takes the window title set in SetUp.
  GtkMessageDialog* dialog = open_dialog("confirm('x')", nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Corvella Test");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(page_answer(), "false");
}

TEST_F(ScriptDialogsTest, ClosingTheWindowTakesTheDialogWithIt) {
  ASSERT_NE(open_dialog("confirm('x')", "https://dialogs.test/"), nullptr);
  gtk_widget_destroy(window_);
  // Cleared so that TearDown does not destroy the window a second time.
  window_ = nullptr;
  EXPECT_TRUE(run_until([] { return find_message_dialog() == nullptr; }));
}

}  // namespace
}  // namespace corvella::fw
