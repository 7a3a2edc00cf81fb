// What a window label denotes. The label is the only thing the shell knows about the window a
// command, a bridge request or a permission prompt comes from, so it is read in this one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/app_slug.h"

namespace corvella::core {

// The launcher window's label, the one spelling of it in the shell (a character array, so that it
// serves as a std::string and a std::string_view alike).
inline constexpr char kLauncherLabel[] = "_launcher";
inline constexpr std::string_view kToolLabelPrefix = "_tool-";

struct WindowKind {
  enum class Kind : std::uint8_t {
    kNone,      // not a shell window
    kLauncher,  // "_launcher"
    kTool,      // "_tool-" followed by the tool's slug
    kApp,       // the app's slug itself
  };

  Kind kind = Kind::kNone;
  std::optional<AppSlug> slug;  // set exactly for kTool and kApp

  bool is_launcher() const { return kind == Kind::kLauncher; }
  bool is_tool() const { return kind == Kind::kTool; }
  bool is_app() const { return kind == Kind::kApp; }

  bool operator==(const WindowKind&) const = default;
};

// "_launcher" exactly gives the launcher; "_tool-" and a valid slug a tool window; a valid slug
// an app window; anything else (also "_tool-" followed by text that is no slug) no shell window.
WindowKind parse_window_label(std::string_view label);

// The label of the tool window of a slug: "_tool-" + slug.
std::string tool_window_label(const AppSlug& slug);

}  // namespace corvella::core
