/*
 * Builds the web context shared by the app's views and answers its custom schemes. make_context
 * places website data and cache under the app's directories and keeps cookies in SQLite there. The
 * engine is then given the desktop's languages, and URI scheme handlers are registered.
 * Embedded-asset requests are served from the requesting window's own asset set when it has one,
 * otherwise from the app's compressed embedded assets. Each response gets a content type chosen by
 * file extension and a Content-Security-Policy header for HTML and SVG. Each component scheme is
 * passed to its SchemeHandler together with that handler's body cap. content_security_policy joins
 * the configured directives and appends script hashes to script-src.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "application/app_inner.h"
#include "application/scheme_serving.h"
#include "desktop/desktop_languages.h"
#include "shell/embedded_assets.h"

namespace corvella::fw {
namespace {

// Suffixes are checked in table order and the first match wins. For example, "/fonts/a.woff2" ends
// with ".woff2" and gets "font/woff2". Paths with no listed suffix, including "/" and the empty
// path, get "application/octet-stream".
const char* content_type_of(std::string_view path) {
  static const std::pair<std::string_view, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".icns", "image/icns"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  for (const auto& [extension, type] : types) {
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension)
      return type;
  }
  return "application/octet-stream";
}

// Only ".html" counts as a page, so a ".htm" file gets neither the page's policy nor a text/html
// type.
bool is_html(std::string_view path) {
  return path.size() >= 5 && path.substr(path.size() - 5) == ".html";
}

bool is_svg(std::string_view path) { return path.ends_with(".svg"); }

// An SVG image opened as a page runs nothing and loads nothing: only its own inline styles.
constexpr std::string_view kImagePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

std::string policy_for(const AppContext& context, std::string_view path,
                       const WindowAssets* assets) {
  // Pages get the app's policy with their script hashes and SVGs get the fixed image policy. Every
  // other type gets an empty string, and file_response then adds no header.
  if (is_html(path)) return content_security_policy(context, path, assets);
  if (is_svg(path)) return std::string(kImagePolicy);
  return {};
}

SchemeResponse file_response(std::string body, const char* type, const std::string& csp) {
  SchemeResponse response;
  response.body = std::move(body);
  response.content_type = type;
  if (!csp.empty()) response.headers.emplace_back("Content-Security-Policy", csp);
  return response;
}

SchemeResponse not_found() {
  // A 404 has an empty plain-text body and no policy header.
  SchemeResponse response = file_response("", "text/plain; charset=utf-8", "");
  response.status = 404;
  return response;
}

std::string label_of_view(const AppInner& inner, WebKitWebView* view) {
  // A null view, or a view that belongs to no window, yields an empty label.
  if (!view) return {};
  for (const auto& [label, window] : inner.windows)
    if (window->web_view() == view) return label;
  return {};
}

const WindowAssets* window_assets_for(const AppInner& inner, const std::string& label) {
  auto found = inner.window_assets.find(label);
  return found == inner.window_assets.end() ? nullptr : found->second.get();
}

SchemeResponse window_file_response(const AppContext& context, const WindowAssets& assets,
                                    std::string_view path) {
  // The file is looked up by the requested path. Only its type and policy are chosen as if "/"
  // were "/index.html", so "/" is served as text/html with the index page's policy.
  const std::string* file = assets.find(path);
  if (!file) return not_found();
  std::string_view served = path == "/" ? "/index.html" : path;
  return file_response(*file, content_type_of(served), policy_for(context, served, &assets));
}

SchemeResponse asset_response(const AppInner& inner, const SchemeRequest& request) {
  const AppContext& context = inner.context;
  std::string_view path = request.path;
  // A window that has its own asset set never falls back to the embedded assets: a file missing
  // there is a 404.
  if (const WindowAssets* assets = window_assets_for(inner, request.window_label))
    return window_file_response(context, *assets, path);
  const EmbeddedAsset* asset = context.assets ? context.assets->find(path) : nullptr;
  std::optional<std::string> content;
  // An asset that cannot be decompressed is answered as a 404, the same as one that does not
  // exist.
  if (asset) content = decompress_asset(*asset);
  if (!content) return not_found();
  return file_response(std::move(*content), content_type_of(path),
                       policy_for(context, path, nullptr));
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* inner = static_cast<const AppInner*>(data);
  std::string label = label_of_view(*inner, webkit_uri_scheme_request_get_web_view(request));
  // Assets read no request body, and the handler answers within the callback, so most asset
  // requests finish before this call returns.
  receive_scheme_request(request, std::move(label), 0,
                         [inner](SchemeRequest value, const SchemeReply& reply) {
                           reply.answer(asset_response(*inner, value));
                         });
}

void serve_component_scheme(WebKitURISchemeRequest* request, gpointer data) {
  // `data` is the pair allocated per component in prepare_web_context. The registration's destroy
  // callback frees it, so it stays valid for every request of that scheme.
  auto* pair = static_cast<std::pair<App, const SchemeHandler*>*>(data);
  App app = pair->first;
  const SchemeHandler* handler = pair->second;
  std::string label = label_of_view(app.inner(), webkit_uri_scheme_request_get_web_view(request));
  receive_scheme_request(request, std::move(label), handler->body_cap,
                         [app, handler](SchemeRequest value, SchemeReply reply) mutable {
                           handler->handle(app, std::move(value), std::move(reply));
                         });
}

GObjectPtr<WebKitWebContext> make_context(const PathResolver& paths) {
  auto data_dir = paths.app_data_dir();
  auto cache_dir = paths.app_cache_dir();
  // When a directory is unknown, the engine is given null for it rather than an empty path.
  std::string data = data_dir ? (*data_dir / "webview").string() : std::string();
  std::string cache = cache_dir ? (*cache_dir / "webview").string() : std::string();
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                   data.empty() ? nullptr : data.c_str(), "base-cache-directory",
                   cache.empty() ? nullptr : cache.c_str(), nullptr)));
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!data.empty()) {
    // A failure to create the directory is ignored; cookie storage is still pointed at it.
    std::error_code ignored;
    std::filesystem::create_directories(data, ignored);
    std::string cookies = data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
  return context;
}

// Pages speak the desktop's languages (navigator.languages, Accept-Language, Intl). Left alone,
// the engine reads only the C library's locale, which knows nothing of LANGUAGE and falls back
// to "C" for a locale the system has not generated.
void speak_desktop_languages(WebKitWebContext* context) {
  // The engine wants a null-terminated array of C strings. Each of them points into `tags`, which
  // stays alive until the call has returned.
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  const std::vector<std::string> tags = core::web_language_tags(names);
  std::vector<const gchar*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace

std::string embedded_origin_of(const AppContext&) {
  return std::string(kEmbeddedAssetScheme) + "://" + std::string(kEmbeddedAssetHost);
}

// Directives keep their configured order. Only script-src gets hashes: the window's own hashes
// when it has an asset set, otherwise the shared script hashes plus the inline hashes recorded for
// this exact page. For example, default-src 'self' and script-src 'self' with a window hash h1
// give "default-src 'self'; script-src 'self' h1". Without a script-src directive no hash is
// added.
std::string content_security_policy(const AppContext& context, std::string_view html_path,
                                    const WindowAssets* window_assets) {
  std::string policy;
  for (const auto& directive : context.csp) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (const auto& source : directive.sources) policy += " " + source;
    if (directive.name != "script-src") continue;
    if (window_assets) {
      for (const auto& hash : window_assets->script_hashes()) policy += " " + hash;
      continue;
    }
    if (!context.assets) continue;
    for (auto hash : context.assets->script_hashes) policy += " " + std::string(hash);
    for (const auto& page : context.assets->inline_hashes) {
      if (page.html_path != html_path) continue;
      for (auto hash : page.hashes) policy += " " + std::string(hash);
    }
  }
  return policy;
}

Status prepare_web_context(App& app) {
  AppInner& inner = app.inner();
  // The context is stored before any scheme is registered, and `&inner` is handed to the engine
  // without a destroy callback. So `inner` must outlive the context.
  inner.web_context = make_context(inner.paths);
  WebKitWebContext* context = inner.web_context.get();
  speak_desktop_languages(context);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_web_context_register_uri_scheme(context, kEmbeddedAssetScheme, serve_asset, &inner,
                                         nullptr);
  // The launcher is a secure context so that it may use the page's crypto and storage APIs.
  webkit_security_manager_register_uri_scheme_as_secure(security, kEmbeddedAssetScheme);
  for (const auto& component : inner.components) {
    if (!component.scheme) continue;
    const SchemeHandler& handler = *component.scheme;
    // Each scheme gets its own heap pair holding a copy of App and a pointer into
    // `inner.components`, and the engine frees the pair through the destroy callback below. The
    // pointer holds only while that component list is not reallocated.
    auto* closure = new std::pair<App, const SchemeHandler*>(app, &handler);
    webkit_web_context_register_uri_scheme(
        context, handler.scheme.c_str(), serve_component_scheme, closure,
        [](gpointer data) { delete static_cast<std::pair<App, const SchemeHandler*>*>(data); });
    if (handler.secure)
      webkit_security_manager_register_uri_scheme_as_secure(security, handler.scheme.c_str());
    if (handler.cors_enabled)
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, handler.scheme.c_str());
  }
  // Every step above returns nothing to check, so setup reports success unconditionally.
  return core::ok();
}

}  // namespace corvella::fw
