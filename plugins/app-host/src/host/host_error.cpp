/*
 * Turns a HostError into the single text the launcher receives, and maps framework errors and slug
 * parse failures onto HostError.
 */
#include "host/host_error.h"

namespace corvella::apphost {

std::string HostError::text() const {
  switch (kind) {
    case Kind::NotAnAppSlug:
      return "not an app slug";
    case Kind::NotAnAppPath:
      return "not a path inside the app";
    case Kind::Refused:
      return "not a page the launcher opens outside itself";
    case Kind::UnknownApp:
      return "unknown app";
    case Kind::LauncherOnly:
      return "only the launcher may do this";
    case Kind::NotImplemented:
      // Only this kind puts a fixed prefix before its detail; the three kinds below pass their
      // message through unchanged.
      return "not implemented on this platform yet: " + detail;
    case Kind::Failed:
    case Kind::Io:
    case Kind::Framework:
      return detail;
  }
  // Reached only by a kind value outside the enumerators, such as a cast integer.
  return detail;
}

nlohmann::json host_error_value(const HostError& error) { return error.text(); }

HostError host_error_from_framework(const fw::Error& error) {
  return HostError::framework(error.message);
}

core::Result<core::AppSlug, HostError> parse_slug_arg(std::string_view text) {
  auto slug = core::parse_app_slug(text);
  if (!slug) return core::err(HostError{HostError::Kind::NotAnAppSlug, {}});
  return std::move(*slug);
}

}  // namespace corvella::apphost
