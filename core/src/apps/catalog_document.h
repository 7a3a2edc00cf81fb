// The cached catalogue document as lookups read it: parsed once, when a body is stored or loaded,
// and held parsed, so that no lookup reads the text again and every reader sees one document.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

namespace corvella::core {

class CatalogDocument {
 public:
  // Reads a stored body. It was checked and rewritten when it was stored, so the read only has
  // to get the document back: no byte cap applies, and a repeated name keeps its last value.
  static std::shared_ptr<const CatalogDocument> read(std::string_view body);
  // Holds an already parsed document.
  explicit CatalogDocument(nlohmann::json document);

  // False unless the document is an object with an "entries" array: such a catalogue lists no
  // app.
  bool usable() const { return entries_.is_array(); }
  // The entry for a slug (see find_catalog_entry); nullptr when none or not usable.
  const nlohmann::json* find_entry(std::string_view slug) const;

 private:
  nlohmann::json entries_;  // the "entries" array; null when the document is not usable
};

// The first entry that is an object whose "slug" is a string equal to the slug.
const nlohmann::json* find_catalog_entry(const nlohmann::json& entries, std::string_view slug);

}  // namespace corvella::core
