// The app identifier. It doubles as a window label and as the first DNS label of the app's own
// origin, so it is held to the rules of one lower-case host label.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::core {

class AppSlug {
 public:
  // 1 to 63 bytes of a-z, 0-9 and '-'; the first byte a letter or digit, the last not '-', and
  // no "xn--" prefix (an encoded international label would reach a different host).
  static std::optional<AppSlug> parse(std::string_view text);

  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }

  // Apps that people make themselves are named "u-..."; they get no analytics hand-off.
  bool is_user_made() const { return text_.starts_with("u-"); }

  auto operator<=>(const AppSlug&) const = default;
  bool operator==(const AppSlug&) const = default;

 private:
  explicit AppSlug(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

inline std::optional<AppSlug> parse_app_slug(std::string_view text) { return AppSlug::parse(text); }

}  // namespace corvella::core

template <>
struct std::hash<corvella::core::AppSlug> {
  std::size_t operator()(const corvella::core::AppSlug& slug) const noexcept {
    return std::hash<std::string_view>{}(slug.view());
  }
};
