/*
 * Cleans a downloaded catalogue and keeps it cached with its tag and freshness times. Cleaning
 * parses the body strictly and checks its top-level shape. It then drops each entry that fails
 * check_catalog_entry or repeats a slug, and rewrites the rest with sorted members.
 * apply_catalog_answer feeds a fetched answer into a CatalogCache; read_catalog_cache_file and
 * catalog_cache_file_text move that cache to and from a small JSON file.
 */
#include "apps/catalog_cache.h"

#include <algorithm>
#include <limits>

#include "apps/app_slug.h"
#include "base/ascii.h"
#include "base/json_strict.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

using nlohmann::json;

// Counted in Unicode scalars after UTF-8 decoding, not in bytes.
constexpr std::size_t kMaxNameChars = 80;
constexpr std::size_t kMinEtagBytes = 2;
constexpr std::size_t kMaxEtagBytes = 256;

// The member `key` of an entry object, or nullptr.
const json* catalog_entry_field(const json& entry, std::string_view key) {
  // get_ref throws when entry is not an object, so callers test is_object first, as
  // check_catalog_entry does.
  const auto& members = entry.get_ref<const json::object_t&>();
  const auto member = members.find(key);
  return member == members.end() ? nullptr : &member->second;
}

// The member's text; nullptr unless it is a JSON string.
const std::string* entry_text_value(const json* value) {
  // A missing member and a member of another JSON type both give nullptr, so callers treat them
  // alike.
  if (value == nullptr || !value->is_string()) return nullptr;
  return &value->get_ref<const json::string_t&>();
}

bool is_theme_color(std::string_view colour) {
  // Only lower-case hex digits pass, so "#1B1840" is refused here, though is_hex_colour in
  // app_record accepts it.
  return colour.size() == 7 && colour.front() == '#' &&
         std::all_of(colour.begin() + 1, colour.end(), is_ascii_lower_hex_digit);
}

// Icons of installed apps come from the app's own origin. Characters that would end the path or
// start a query or fragment, and controls, are refused so that the URL cannot be read as
// anything but a path on that origin.
bool is_icon_allowed(std::string_view icon, std::string_view slug, std::string_view installable,
                     std::string_view apps_domain) {
  // A web app must have no icon at all; any other installable needs one on its own origin.
  if (installable == "web") return icon.empty();
  std::string origin = "https://";
  origin.append(slug).append(".").append(apps_domain);
  // The byte right after the origin must be '/', so an icon whose text begins with the origin but
  // continues with ".x" or ":8080" fails.
  if (!icon.starts_with(origin) || icon.size() <= origin.size() || icon[origin.size()] != '/') {
    return false;
  }
  // The rest is decoded so that control characters are judged as scalars; text that does not
  // decode as UTF-8 fails.
  const auto path = decode_utf8(icon.substr(origin.size()));
  if (!path) return false;
  return std::none_of(path->begin(), path->end(), [](char32_t c) {
    return c == U'\\' || c == U'?' || c == U'#' || is_control_char(c);
  });
}

bool is_name_allowed(std::string_view name) {
  // A name of white space alone counts as empty; the name itself is kept untrimmed.
  if (trim_white_space(name).empty()) return false;
  const auto scalars = decode_utf8(name);
  // The cap is on scalars, so 80 two-byte letters, 160 bytes, still pass.
  if (!scalars || scalars->size() > kMaxNameChars) return false;
  return std::none_of(scalars->begin(), scalars->end(), is_control_char);
}

bool is_installable(std::string_view installable) {
  return installable == "web" || installable == "standalone" || installable == "browser";
}

}  // namespace

std::string describe_catalog_error(const CatalogError& error) {
  switch (error.kind) {
    case CatalogErrorKind::TooLarge:
      return "TooLarge";
    case CatalogErrorKind::NotJson:
      return "NotJson";
    case CatalogErrorKind::BadShape:
      return "BadShape";
    case CatalogErrorKind::NothingCached:
      return "NothingCached";
    case CatalogErrorKind::Status:
      return "Status(" + std::to_string(error.status) + ")";
  }
  // Reached only for a kind outside the enumeration, which then reads like a status error with
  // whatever status the error holds.
  return "Status(" + std::to_string(error.status) + ")";
}

bool CatalogCache::operator==(const CatalogCache& other) const {
  // The parsed document is left out: it is derived from body, so two caches with equal text
  // compare equal.
  return body == other.body && etag == other.etag && fetched_at_ms == other.fetched_at_ms &&
         max_age_s == other.max_age_s && swr_s == other.swr_s;
}

void hold_catalog_body(CatalogCache& cache, std::string body) {
  // The document is read before body is moved from, since afterwards the parameter would no longer
  // hold the text.
  cache.document = CatalogDocument::read(body);
  cache.body = std::move(body);
}

namespace {

struct CleanedCatalog {
  json document;
  std::size_t dropped = 0;
};

// The checked document itself, for a caller that keeps it parsed.
Result<CleanedCatalog, CatalogError> clean_catalog_document(std::string_view body,
                                                            std::string_view apps_domain) {
  // An oversize body is refused before any parsing work; the same cap is also passed to the
  // reader.
  if (body.size() > kCatalogMaxBodyBytes) return err(CatalogError{CatalogErrorKind::TooLarge});
  JsonReadOptions options;
  // With repeated member names the last one wins instead of the whole body failing.
  options.duplicates = DuplicateMembers::KeepLast;
  auto parsed = parse_json_strict(body, kCatalogMaxBodyBytes, options);
  if (!parsed) {
    // The reader reports running out of memory as TooLarge; everything else is not JSON.
    const bool too_large = parsed.error().kind == JsonErrorKind::TooLarge;
    return err(CatalogError{too_large ? CatalogErrorKind::TooLarge : CatalogErrorKind::NotJson});
  }
  json& document = parsed.value();
  // A top-level shape fault refuses the whole body, while a fault inside one entry only drops that
  // entry.
  if (!document.is_object()) return err(CatalogError{CatalogErrorKind::BadShape});
  auto& members = document.get_ref<json::object_t&>();
  const auto entries_member = members.find("entries");
  if (entries_member == members.end() || !entries_member->second.is_array()) {
    return err(CatalogError{CatalogErrorKind::BadShape});
  }
  auto& entries = entries_member->second.get_ref<json::array_t&>();
  if (entries.size() > kCatalogMaxEntries) return err(CatalogError{CatalogErrorKind::BadShape});

  // Slugs of the entries kept so far; a later entry with a slug already here is dropped, so the
  // first good entry with that slug wins.
  std::unordered_set<std::string> seen;
  json::array_t kept;
  kept.reserve(entries.size());
  for (auto& entry : entries) {
    if (check_catalog_entry(entry, apps_domain, seen)) kept.push_back(std::move(entry));
  }
  // For example, 10 entries of which one is not an object and one repeats a slug leave 8 kept and
  // report 2 dropped.
  const std::size_t dropped = entries.size() - kept.size();
  entries = std::move(kept);
  return CleanedCatalog{std::move(document), dropped};
}

}  // namespace

Result<std::pair<std::string, std::size_t>, CatalogError> clean_catalog_body(
    std::string_view body, std::string_view apps_domain) {
  CORVELLA_TRY(cleaned, clean_catalog_document(body, apps_domain));
  // Objects hold their members in byte order of the names, so the sorted writer only has to
  // write them out; strings keep their UTF-8 and only quotation mark, backslash and controls
  // below U+0020 are escaped.
  return std::pair{write_json_sorted(cleaned.document), cleaned.dropped};
}

bool check_catalog_entry(const json& entry, std::string_view apps_domain,
                         std::unordered_set<std::string>& seen) {
  // Every check answers false instead of failing, so one bad entry only drops itself.
  if (!entry.is_object()) return false;
  const std::string* slug = entry_text_value(catalog_entry_field(entry, "slug"));
  const std::string* name = entry_text_value(catalog_entry_field(entry, "name"));
  const std::string* icon = entry_text_value(catalog_entry_field(entry, "icon"));
  const std::string* theme = entry_text_value(catalog_entry_field(entry, "themeColor"));
  const std::string* installable = entry_text_value(catalog_entry_field(entry, "installable"));
  // All five members must be JSON strings; a missing one or a number drops the entry before any
  // value is looked at.
  if (slug == nullptr || name == nullptr || icon == nullptr || theme == nullptr ||
      installable == nullptr) {
    return false;
  }
  if (!parse_app_slug(*slug)) return false;
  if (!is_theme_color(*theme)) return false;
  if (!is_icon_allowed(*icon, *slug, *installable, apps_domain)) return false;
  if (!is_name_allowed(*name)) return false;
  if (!is_installable(*installable)) return false;
  // Only a fully good entry claims its slug.
  return seen.insert(*slug).second;
}

bool is_valid_etag(std::string_view etag) {
  // The length bounds count the whole value, W/ prefix included.
  if (etag.size() < kMinEtagBytes || etag.size() > kMaxEtagBytes) return false;
  std::string_view tag = etag;
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  // After an optional W/ the tag must still be quoted: "v1" in quotation marks passes with or
  // without W/ before it, while W/ alone or v1 without quotes fails.
  if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"') return false;
  // Every byte, the prefix too, must be printable ASCII from space to tilde, so a tag with
  // non-ASCII bytes is refused.
  return std::all_of(etag.begin(), etag.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::pair<std::uint64_t, std::uint64_t> parse_cache_control(
    const std::optional<std::string>& header) {
  std::optional<std::uint64_t> max_age;
  std::optional<std::uint64_t> swr;
  if (header) {
    constexpr std::string_view kMaxAge = "max-age=";
    constexpr std::string_view kSwr = "stale-while-revalidate=";
    std::string_view rest = *header;
    // Walks the comma-separated directives; each is trimmed and lower-cased, so " Max-Age=600"
    // reads as max-age=600.
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string directive = ascii_lower(trim_white_space(rest.substr(0, comma)));
      // no-store or no-cache anywhere, even after a max-age, ends the walk with zero freshness.
      if (directive == "no-store" || directive == "no-cache") return {0, 0};
      // A later directive of the same kind overwrites the value of an earlier one.
      if (directive.starts_with(kMaxAge)) {
        max_age = parse_unsigned_decimal(std::string_view(directive).substr(kMaxAge.size()));
      } else if (directive.starts_with(kSwr)) {
        swr = parse_unsigned_decimal(std::string_view(directive).substr(kSwr.size()));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // Example: "max-age=600, stale-while-revalidate=30" gives 600 and 30, each held to its limit;
  // with no header or no max-age, the default max-age and a stale window of 0 apply.
  return {max_age ? std::min(*max_age, kCatalogMaxAgeLimitS) : kCatalogDefaultMaxAgeS,
          swr ? std::min(*swr, kCatalogSwrLimitS) : 0};
}

std::optional<CatalogCache> read_catalog_cache_file(std::string_view text,
                                                    std::string_view apps_domain) {
  // The file is the shell's own and read whole; the body inside is held to its byte cap by the
  // check below.
  const auto parsed = parse_json_strict(text, std::numeric_limits<std::size_t>::max());
  if (!parsed) return std::nullopt;
  RecordReader record(parsed.value(), {"body", "etag", "fetched_at_ms", "max_age_s", "swr_s"});
  auto body = record.optional("body", read_string);
  auto etag = record.optional("etag", read_string);
  const auto fetched_at_ms = record.u64("fetched_at_ms");
  const auto max_age_s = record.u64("max_age_s");
  const auto swr_s = record.u64("swr_s");
  // A file without a body is refused.
  if (!record.finish() || !body) return std::nullopt;
  // The body must still clean against the current apps_domain; the cleaned text is discarded, and
  // the body is kept as stored.
  if (!clean_catalog_body(*body, apps_domain)) return std::nullopt;
  if (etag && !is_valid_etag(*etag)) return std::nullopt;
  // Body and document start empty and are filled together by hold_catalog_body; the freshness
  // numbers are held to the same caps that parse_cache_control uses.
  CatalogCache cache{
      .body = std::nullopt,
      .document = nullptr,
      .etag = std::move(etag),
      .fetched_at_ms = *fetched_at_ms,
      .max_age_s = std::min(*max_age_s, kCatalogMaxAgeLimitS),
      .swr_s = std::min(*swr_s, kCatalogSwrLimitS),
  };
  hold_catalog_body(cache, std::move(*body));
  return cache;
}

std::string catalog_cache_file_text(const CatalogCache& cache) {
  // ordered_json keeps insertion order, so the members come out in the order written here; an
  // absent body or tag becomes null.
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  file["body"] = cache.body ? nlohmann::ordered_json(*cache.body) : nullptr;
  file["etag"] = cache.etag ? nlohmann::ordered_json(*cache.etag) : nullptr;
  file["fetched_at_ms"] = cache.fetched_at_ms;
  file["max_age_s"] = cache.max_age_s;
  file["swr_s"] = cache.swr_s;
  return write_json_compact(file);
}

Result<CatalogAnswer, std::string> read_catalog_answer(const json& value) {
  // status and body are required, etag and cacheControl are optional; on failure the field error
  // text is returned.
  RecordReader record(value, {"status", "etag", "cacheControl", "body"});
  const auto status = record.u16("status");
  auto etag = record.optional("etag", read_string);
  auto cache_control = record.optional("cacheControl", read_string);
  auto body = record.string("body");
  CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
  return CatalogAnswer{
      .status = *status,
      .etag = std::move(etag),
      .cache_control = std::move(cache_control),
      .body = std::move(*body),
  };
}

Result<KeepOutcome, CatalogError> apply_catalog_answer(CatalogCache& cache,
                                                       const CatalogAnswer& answer,
                                                       std::string_view apps_domain,
                                                       std::uint64_t now_ms) {
  switch (answer.status) {
    case 200: {
      // Cleaning happens before any cache member changes, so a bad body leaves the old cache
      // whole.
      CORVELLA_TRY(cleaned, clean_catalog_document(answer.body, apps_domain));
      auto& [document, dropped] = cleaned;
      const auto [max_age_s, swr_s] = parse_cache_control(answer.cache_control);
      // The stored body is the sorted rewrite of the cleaned document, not the bytes received, so
      // dropped entries are gone from it.
      cache.body = write_json_sorted(document);
      cache.document = std::make_shared<const CatalogDocument>(std::move(document));
      // An answer without a usable tag clears the old one: it belongs to the body replaced.
      cache.etag = answer.etag && is_valid_etag(*answer.etag) ? answer.etag : std::nullopt;
      cache.fetched_at_ms = now_ms;
      cache.max_age_s = max_age_s;
      cache.swr_s = swr_s;
      return KeepOutcome{.changed = true, .dropped = dropped};
    }
    case 304: {
      // A 304 only confirms a body already held, so with no body cached it is an error.
      if (!cache.body) return err(CatalogError{CatalogErrorKind::NothingCached});
      const auto [max_age_s, swr_s] = parse_cache_control(answer.cache_control);
      // Only the freshness times change; body, document and tag stay as they were.
      cache.fetched_at_ms = now_ms;
      cache.max_age_s = max_age_s;
      cache.swr_s = swr_s;
      return KeepOutcome{.changed = false, .dropped = 0};
    }
    default:
      // Any other status leaves the cache untouched and carries the status code in the error.
      return err(CatalogError{CatalogErrorKind::Status, answer.status});
  }
}

}  // namespace corvella::core
