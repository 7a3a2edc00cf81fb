/*
 * Parses a stored catalogue body once and keeps only its "entries" array, which is moved out of
 * the parsed document. Each slug lookup then walks that array without reading any text again. If
 * the body fails to parse, or if it has no "entries" array, entries_ stays null and every lookup
 * answers nullptr.
 */
#include "apps/catalog_document.h"

#include <limits>
#include <utility>

#include "base/json_strict.h"

namespace corvella::core {

using nlohmann::json;

std::shared_ptr<const CatalogDocument> CatalogDocument::read(std::string_view body) {
  JsonReadOptions options;
  options.duplicates = DuplicateMembers::KeepLast;
  auto document = parse_json_strict(body, std::numeric_limits<std::size_t>::max(), options);
  // A failed parse yields a document holding json null, which the constructor treats as not
  // usable, so read never answers nullptr.
  return std::make_shared<const CatalogDocument>(document ? std::move(document).value() : json());
}

CatalogDocument::CatalogDocument(json document) {
  if (!document.is_object()) return;
  const auto entries = document.find("entries");
  if (entries != document.end() && entries->is_array()) entries_ = std::move(*entries);
}

const json* CatalogDocument::find_entry(std::string_view slug) const {
  return find_catalog_entry(entries_, slug);
}

const json* find_catalog_entry(const json& entries, std::string_view slug) {
  if (!entries.is_array()) return nullptr;
  for (const json& entry : entries) {
    if (!entry.is_object()) continue;
    const auto found = entry.find("slug");
    if (found != entry.end() && found->is_string() &&
        found->get_ref<const std::string&>() == slug) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace corvella::core
