// The launcher's catalogue, as the shell keeps it between starts: the checks a catalogue answer
// must pass before it is stored, the ETag and Cache-Control readers, and the cache file format.
//
// The launcher fetches the catalogue itself and hands good answers over; the shell keeps a
// cleaned copy so that the next start can show the catalogue at once and so that app windows
// can be opened by slug. Everything here is pure: locking, the clock and the file write belong
// to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "apps/catalog_document.h"
#include "base/result.h"

namespace corvella::core {

// Bodies longer than this are refused unread.
inline constexpr std::size_t kCatalogMaxBodyBytes = 2097152;
// More entries than this make the whole document unusable.
inline constexpr std::size_t kCatalogMaxEntries = 1000;
// Freshness numbers are never kept above these.
inline constexpr std::uint64_t kCatalogMaxAgeLimitS = 86400;
inline constexpr std::uint64_t kCatalogSwrLimitS = 604800;
// Freshness given to an answer without Cache-Control.
inline constexpr std::uint64_t kCatalogDefaultMaxAgeS = 60;

struct CatalogCache {
  std::optional<std::string> body;  // cleaned catalogue document, compact JSON
  // The body read once, for lookups; set together with the body (hold_catalog_body), null
  // without one. Shared, so that a lookup takes it from under the lock without a copy.
  std::shared_ptr<const CatalogDocument> document;
  std::optional<std::string> etag;  // only one that passed is_valid_etag
  std::uint64_t fetched_at_ms = 0;
  std::uint64_t max_age_s = 0;
  std::uint64_t swr_s = 0;

  // The document is the body's reading, so it is not compared.
  bool operator==(const CatalogCache& other) const;
};

// Holds a body in the cache together with its reading.
void hold_catalog_body(CatalogCache& cache, std::string body);

enum class CatalogErrorKind { TooLarge, NotJson, BadShape, NothingCached, Status };

struct CatalogError {
  CatalogErrorKind kind;
  std::uint16_t status = 0;  // the HTTP status, only for Status

  bool operator==(const CatalogError&) const = default;
};

// "TooLarge", "NotJson", "BadShape", "NothingCached" or "Status(503)"; the launcher receives
// this text as the failure of catalog_keep.
std::string describe_catalog_error(const CatalogError& error);

// Checks a catalogue document and writes it again: compact, object members in byte order of
// their names at every level (a repeated name keeps its last value), entries that fail
// check_catalog_entry removed, everything else kept. Answers the new text and the number of
// entries removed; TooLarge, NotJson or BadShape when the document is unusable as a whole.
Result<std::pair<std::string, std::size_t>, CatalogError> clean_catalog_body(
    std::string_view body, std::string_view apps_domain);

// Whether one catalogue entry may be kept. A kept entry's slug goes into `seen`; an entry whose
// slug is already there is dropped, so the first good entry for a slug wins and a bad one never
// takes a slug away from a later good one.
bool check_catalog_entry(const nlohmann::json& entry, std::string_view apps_domain,
                         std::unordered_set<std::string>& seen);

// A strong or weak entity tag ("\"abc\"" or "W/\"abc\""), 2 to 256 printable ASCII bytes.
bool is_valid_etag(std::string_view etag);

// (max_age_s, swr_s) from a Cache-Control header: no-store or no-cache give (0, 0); otherwise
// max-age (default 60, at most 86400) and stale-while-revalidate (default 0, at most 604800).
std::pair<std::uint64_t, std::uint64_t> parse_cache_control(
    const std::optional<std::string>& header);

// The cache as the file at start gives it, or nothing when the file is unusable: not one JSON
// object (or array of the five values) with "body" and "etag" (string, null or missing) and
// "fetched_at_ms", "max_age_s", "swr_s" (non-negative integers); a member given twice; no body;
// a body clean_catalog_body refuses; an etag is_valid_etag refuses. The stored body is kept as
// it stands; the freshness numbers are clamped.
std::optional<CatalogCache> read_catalog_cache_file(std::string_view text,
                                                    std::string_view apps_domain);

// The file text: {"body":…,"etag":…,"fetched_at_ms":…,"max_age_s":…,"swr_s":…} in this order,
// compact, body and etag null when absent.
std::string catalog_cache_file_text(const CatalogCache& cache);

// One catalogue answer as the launcher hands it over.
struct CatalogAnswer {
  std::uint16_t status = 0;
  std::optional<std::string> etag;
  std::optional<std::string> cache_control;
  std::string body;

  bool operator==(const CatalogAnswer&) const = default;
};

// Reads {"status", "etag", "cacheControl", "body"} (unknown members ignored; etag and
// cacheControl may be missing or null) or the array of these four values. The error is the
// reason alone, without the argument's or the command's name.
Result<CatalogAnswer, std::string> read_catalog_answer(const nlohmann::json& value);

struct KeepOutcome {
  bool changed = false;
  std::size_t dropped = 0;

  bool operator==(const KeepOutcome&) const = default;
};

// Applies an answer to the cache: a 200 replaces body and etag with the checked answer, a 304
// only renews the fetch time and freshness of a cached body, any other status is refused. On
// failure the cache is left exactly as it was.
Result<KeepOutcome, CatalogError> apply_catalog_answer(CatalogCache& cache,
                                                       const CatalogAnswer& answer,
                                                       std::string_view apps_domain,
                                                       std::uint64_t now_ms);

}  // namespace corvella::core
