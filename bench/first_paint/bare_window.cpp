// The baseline of the first-paint benchmark: the least a WebKitGTK program does to show the
// launcher page. One 960x700 window, one web view, and the launcher's built files served from a
// custom scheme straight off the disk. scripts/bench-first-paint.sh compares the shell with it.
//
// Usage: bare_webview_window [launcher-dist folder]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/gobject_ptr.h"

namespace {

using corvella::fw::GBytesPtr;
using corvella::fw::GErrorPtr;
using corvella::fw::GObjectPtr;

constexpr const char* kScheme = "bench-page";

// The first listed suffix the path ends with gives the type, e.g. "/assets/app.js" gives
// "text/javascript; charset=utf-8". A path with no listed suffix is served as
// "application/octet-stream".
const char* content_type_of(std::string_view path) {
  static const std::pair<std::string_view, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
  };
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// The file under `root` that a request path names; nothing for a path that climbs out of it.
std::optional<std::string> read_page_file(const std::filesystem::path& root,
                                          std::string_view path) {
  // relative_path drops the leading "/" and lexically_normal folds the dot segments. For example,
  // "/a/../../x" becomes "../x", which starts with ".." and is refused, and "/" becomes empty,
  // which is refused too.
  std::filesystem::path relative = std::filesystem::path(path).relative_path().lexically_normal();
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  // A file that cannot be opened also gives nothing, which `serve` answers as not-found.
  std::ifstream file(root / relative, std::ios::binary);
  if (!file) return std::nullopt;
  // The whole file is read into memory before the response is built.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  // `data` is the address of `root` in main, which lives until gtk_main returns, so it stays valid
  // for every request.
  const auto* root = static_cast<const std::filesystem::path*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  auto content = read_page_file(*root, path);
  if (!content) {
    // GErrorPtr frees the error once finish_error has used it.
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto bytes = GBytesPtr::adopt(g_bytes_new(content->data(), content->size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(content->size())));
  // The type comes from the requested path, not from the file's contents.
  webkit_uri_scheme_response_set_content_type(response.get(), content_type_of(path));
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument, the folder compiled in as BENCH_LAUNCHER_DIST is used.
  std::filesystem::path root = argc > 1 ? argv[1] : BENCH_LAUNCHER_DIST;
  // The folder is checked before gtk_init, so a wrong path exits with 1 before any window opens.
  if (!std::filesystem::is_regular_file(root / "index.html")) {
    std::fprintf(stderr, "no index.html in %s\n", root.c_str());
    return 1;
  }
  // The same web-engine environment the shell gives itself.
  if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"))
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  // No destroy notify is passed, because `root` outlives the main loop.
  webkit_web_context_register_uri_scheme(context, kScheme, serve, &root, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 700);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // `serve` reads only the path, so the "localhost" host plays no part in which file is served.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           (std::string(kScheme) + "://localhost/index.html").c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
