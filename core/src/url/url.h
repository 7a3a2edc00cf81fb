// URLs as web browsers read them: parsing against an optional base, the serialised form and its
// parts, and the query's name/value pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/form_urlencoded.h"

namespace corvella::core {

class Url {
 public:
  // The whole URL in its serialised form.
  std::string href() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp (and blob: URLs wrapping one of
  // http and https); "null" for every other, opaque, origin.
  std::string origin() const;

  // Lower-case scheme without the ':'.
  const std::string& scheme() const { return scheme_; }
  std::string protocol() const { return scheme_ + ":"; }
  bool is_special() const { return kind_ != SchemeKind::kNotSpecial; }

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }

  // The serialised host: lower-case ASCII domain, dotted IPv4, "[...]" IPv6, an opaque host as
  // written, or "" (file: URLs). Absent for URLs without an authority.
  const std::optional<std::string>& host() const { return host_; }
  // The host, or "" when there is none.
  std::string hostname() const { return host_.value_or(""); }
  // The host followed by ":port" when there is a port; "" when there is no host.
  std::string host_with_port() const;

  // Absent when the URL has no port or the scheme's default port was given.
  std::optional<uint16_t> port() const { return port_; }
  // The port in decimal, or "".
  std::string port_text() const;

  // A URL such as mailto:x, tel:x or corvella:x has one opaque path text instead of segments.
  bool has_opaque_path() const { return opaque_path_; }
  // The serialised path: "/a/b" for segments, the text itself for an opaque path.
  const std::string& pathname() const { return path_; }
  // The path's segments, still percent-encoded; for an opaque path, that single text.
  std::vector<std::string> path_segments() const;

  // The query or fragment without its '?' or '#', still percent-encoded; absent when the URL has
  // none (an empty one is "").
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // "?query" / "#fragment", or "" when absent or empty.
  std::string search() const;
  std::string hash() const;

  // The query read as application/x-www-form-urlencoded pairs (empty without a query).
  FormPairs query_pairs() const;
  // Replaces the whole query with the pairs in form encoding; no pairs leave no query.
  void set_query_pairs(const FormPairs& pairs);
  // Appends one pair in form encoding after the query as written, keeping the existing text.
  void append_query_pair(std::string_view name, std::string_view value);

  bool operator==(const Url& other) const = default;

 private:
  friend class UrlParser;
  enum class SchemeKind : uint8_t { kNotSpecial, kHttp, kHttps, kWs, kWss, kFtp, kFile };

  std::string scheme_;
  SchemeKind kind_ = SchemeKind::kNotSpecial;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<uint16_t> port_;
  // Segments are stored serialised, each one behind its '/'; empty means no segments.
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` (UTF-8; ill-formed sequences read as U+FFFD) against `base`, or nothing when
// the text is not a valid URL.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);
// Parses `base` first; nothing when either fails.
std::optional<Url> parse_url(std::string_view input, std::string_view base);

}  // namespace corvella::core
