/*
 * Runs a real WebKit view against a custom scheme whose handler passes each request to
 * receive_scheme_request with a 1024-byte cap and serve. The page's script posts bodies of several
 * sizes and writes what came back into the document title, which the test polls. It checks bodies
 * at and over the cap, header lookup, an answer given from a worker thread, and an unanswered
 * reply that ends as a fetch error.
 */
#include "application/scheme_serving.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/main_thread.h"
#include "base/named_thread.h"
#include "dialog_test_support.h"

namespace corvella::fw {
namespace {

using testing::run_until;

// The page posts 1024 and 1025 bytes, one on each side of this cap.
constexpr std::size_t kCap = 1024;

// Posts bodies of several sizes, and to the paths that answer late or never; the page's title
// carries what came back.
constexpr const char* kPage = R"(<html><body><script>
const post = async (path, size) => {
  try {
    const response = await fetch('cv-test://host' + path, {method: 'POST', body: 'x'.repeat(size),
                                                           headers: {'X-Probe': 'yes'}});
    return response.status + ' ' + await response.text();
  } catch (error) {
    return error.name;
  }
};
(async () => {
  const seen = [await post('/echo', 10), await post('/echo', 1024), await post('/echo', 1025),
                await post('/echo', 300000), await post('/later', 1), await post('/dropped', 1)];
  document.title = 'seen:' + JSON.stringify(seen);
})();
</script></body></html>)";

SchemeResponse text_response(std::string text) {
  SchemeResponse response;
  response.body = std::move(text);
  response.content_type = "text/plain";
  return response;
}

void serve(SchemeRequest request, SchemeReply reply) {
  if (request.method == "GET") {
    SchemeResponse page = text_response(kPage);
    page.content_type = "text/html";
    reply.answer(std::move(page));
    return;
  }
  if (request.path == "/later") {
    // The worker holds its own copy of the reply and answers 50 ms later, off the main thread.
    auto started = spawn_named_thread("late reply", [reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reply.answer(text_response("from a worker"));
    });
    EXPECT_TRUE(started.ok()) << started.error();
    return;
  }
  // Returning without answering drops the last copy of the reply, which fails the request; the
  // page's fetch rejects with TypeError.
  if (request.path == "/dropped") return;
  // A 1025-byte body arrives empty and marked cut, giving "0 cut probe=yes". The lowercase name
  // still finds the X-Probe header.
  std::string seen = std::to_string(request.body.size()) + (request.body_cut ? " cut" : "") +
                     " probe=" + request.header("x-probe").value_or("none");
  reply.answer(text_response(seen));
}

TEST(SchemeServing, BodiesAreReadUpToTheCapAndEveryRequestIsFinished) {
  // FALSE keeps any value already set in the environment.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  mark_main_thread();
  auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  webkit_web_context_register_uri_scheme(
      context.get(), "cv-test",
      [](WebKitURISchemeRequest* request, gpointer) {
        receive_scheme_request(request, "", kCap, serve);
      },
      nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, "cv-test");
  // Registering the scheme as secure and CORS-enabled lets the page's fetch reach cv-test with its
  // custom header.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "cv-test");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get()));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "cv-test://host/");

  auto seen = [view] {
    const char* title = webkit_web_view_get_title(view);
    return title && g_str_has_prefix(title, "seen:");
  };
  ASSERT_TRUE(run_until(seen));
  // Adding 5 skips the "seen:" prefix. Results follow the order of the posts: 10, 1024, 1025,
  // 300000, /later, /dropped.
  EXPECT_STREQ(webkit_web_view_get_title(view) + 5,
               R"(["200 10 probe=yes","200 1024 probe=yes","200 0 cut probe=yes",)"
               R"("200 0 cut probe=yes","200 from a worker","TypeError"])");
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace corvella::fw
