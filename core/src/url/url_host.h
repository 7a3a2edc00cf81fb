// Host parsing for URLs: domains (through IDNA), IPv4 and IPv6 addresses and opaque hosts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

// Parses the host text of a URL and gives its serialisation ("[...]" for IPv6, dotted decimal for
// IPv4, the ASCII form of a domain), or nothing when it is not a valid host. `is_opaque` is true
// for URLs of non-special schemes, whose hosts are kept percent-encoded as written.
std::optional<std::string> url_parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII (IDNA UTS #46, non-transitional, without the STD3 and DNS length rules). The
// input is UTF-8.
std::optional<std::string> url_domain_to_ascii(std::string_view domain);

}  // namespace corvella::core
