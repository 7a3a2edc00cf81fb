/*
 * Holds the booted launcher bundle and guards the launcher window's navigation. call_once lets
 * only the first set_booted_bundle store its bundle. The guard reads that bundle, so it allows
 * everything until a downloaded bundle has been set.
 */
#include "launcher/launcher_bundle.h"

#include <mutex>

namespace corvella::apphost {
namespace {

std::once_flag booted_once;
std::optional<BootedBundle> booted;

bool on_origin(const std::string& url, const std::string& origin) {
  return url.size() >= origin.size() && url.compare(0, origin.size(), origin) == 0 &&
         (url.size() == origin.size() || url[origin.size()] == '/');
}

}  // namespace

bool set_booted_bundle(BootedBundle bundle) {
  bool set = false;
  std::call_once(booted_once, [&] {
    booted = std::move(bundle);
    set = true;
  });
  return set;
}

// Null until set_booted_bundle has stored a bundle.
const BootedBundle* booted_bundle() { return booted ? &*booted : nullptr; }

bool guard_launcher_navigation(const std::string& label, const std::string& url,
                               const std::string& embedded_origin) {
  // Windows other than the launcher are not guarded here.
  if (label != "_launcher") return true;
  const BootedBundle* bundle = booted_bundle();
  // With no bundle set, or the embedded bundle (no sequence), every URL is allowed.
  if (!bundle || !bundle->sequence) return true;
  return url == "about:blank" || on_origin(url, embedded_origin) ||
         on_origin(url, "http://corvella-shell.localhost");
}

}  // namespace corvella::apphost
