// What a shell package's signature says it is. The signature alone proves that the maker signed
// the bytes, not which release they are: an old package, signed long ago, could be offered again
// under a new version number. So the signature's trusted comment, which its global signature
// covers, names the release, and a package is taken only as the release its signature names.
//
// The trusted comment is a list of fields separated by one tab each. A field is a name, ':' and
// its value (the value runs to the field's end and may hold further ':'), or a bare word. Two
// fields are required, each exactly once:
//
//   file:<the package's file name, as the feed's url ends>
//   version:<the release's version, as the feed writes it>
//
// for example "timestamp:1718000000<TAB>file:Corvella-0.3.5-x86_64.AppImage<TAB>version:0.3.5".
// Other fields, such as the signing tool's own "timestamp" and "hashed", are allowed and not
// read. An empty field, an empty name or a name given twice refuses the whole comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

struct SignedRelease {
  std::string version;
  std::string file;
};

// The release a trusted comment names, or why it names none.
Result<SignedRelease, std::string> parse_release_comment(std::string_view comment);

// The file name a package's URL ends in: its last path segment, percent-decoded. Nothing when
// the URL does not parse or its path ends in "/".
std::optional<std::string> package_file_name(std::string_view url);

// Holds the signed release against the one the feed offers: the version and the file name must
// both be the feed's, byte for byte, and the version must be above the running one.
Status<std::string> check_release_binding(const SignedRelease& signed_release,
                                          std::string_view offered_version,
                                          std::string_view offered_file,
                                          std::string_view running_version);

}  // namespace corvella::core
