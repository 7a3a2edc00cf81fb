/*
 * Decides for each navigation whether a window may go to a URL. Only the launcher is limited, and
 * only while update settings exist and a downloaded bundle is booted.
 */
#include "updates/launcher_navigation_guard.h"

#include "shell/embedded_assets.h"
#include "updates/launcher_bundle.h"
#include "windows/launcher_window.h"

namespace corvella::apphost {

bool on_embedded_asset_origin(const core::Url& url) {
  // Any user, password or explicit port puts the URL off the origin, even when the host is right.
  if (!url.username().empty() || !url.password().empty() || url.port()) return false;
  if (url.scheme() == fw::kEmbeddedAssetScheme) return url.hostname() == fw::kEmbeddedAssetHost;
  return (url.scheme() == "http" || url.scheme() == "https") &&
         url.hostname() == fw::kEmbeddedAssetHttpHost;
}

bool guard_launcher_navigation(const std::string& label, const std::string& url) {
  if (label != kLauncherLabel) return true;
  if (!launcher_update_settings()) return true;
  if (!booted_bundle().sequence) return true;
  if (url == "about:blank") return true;
  auto parsed = core::parse_url(url);
  return parsed && on_embedded_asset_origin(*parsed);
}

}  // namespace corvella::apphost
