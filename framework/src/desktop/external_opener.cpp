#include "desktop/external_opener.h"

#include <gio/gio.h>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

Error take_error(GError* error, const char* fallback) {
  Error result{error ? error->message : fallback};
  if (error) g_error_free(error);
  return result;
}

}  // namespace

Status open_with_default_handler(const std::string& url) {
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error);
  if (!process) return core::err(take_error(error, "could not start xdg-open"));
  auto owned = GObjectPtr<GSubprocess>::adopt(process);
  if (!g_subprocess_wait_check(process, nullptr, &error))
    return core::err(take_error(error, "xdg-open failed"));
  return core::ok();
}

}  // namespace corvella::fw
