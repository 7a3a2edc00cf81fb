/*
 * Turns a HostError into the text a caller sees: fixed wording for most kinds, the detail appended
 * for NotImplemented, and the bare detail for Failed, Io and Framework. host_error_value wraps
 * that text as the command's JSON error.
 */
#include "host_error.h"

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
      return "not implemented on this platform yet: " + detail;
    case Kind::Failed:
    case Kind::Io:
    case Kind::Framework:
      return detail;
  }
  // Reached only for a Kind value outside the listed enumerators; the detail is then the whole
  // text.
  return detail;
}

nlohmann::json host_error_value(const HostError& error) { return error.text(); }

}  // namespace corvella::apphost
