/*
 * Checks the exact launcher name first, then the tool prefix, then the whole label as an app slug.
 */
#include "windows/window_label.h"

namespace corvella::core {

WindowKind parse_window_label(std::string_view label) {
  if (label == kLauncherLabel) return {.kind = WindowKind::Kind::kLauncher, .slug = std::nullopt};
  if (label.starts_with(kToolLabelPrefix)) {
    if (auto slug = parse_app_slug(label.substr(kToolLabelPrefix.size()))) {
      return {.kind = WindowKind::Kind::kTool, .slug = std::move(slug)};
    }
    // A "_tool-" label whose rest is no slug is refused here, without trying the whole label as an
    // app slug.
    return {};
  }
  if (auto slug = parse_app_slug(label))
    return {.kind = WindowKind::Kind::kApp, .slug = std::move(slug)};
  return {};
}

std::string tool_window_label(const AppSlug& slug) {
  return std::string(kToolLabelPrefix) + slug.text();
}

}  // namespace corvella::core
