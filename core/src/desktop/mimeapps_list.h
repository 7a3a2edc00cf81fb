// The user's "mimeapps.list" as far as the corvella:// handler is concerned: which sections list
// our handler entry, and the smallest edit that offers it without overriding the user's choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

inline constexpr std::string_view kSchemeHandlerKey = "x-scheme-handler/corvella";
inline constexpr std::string_view kRemovedAssociations = "[Removed Associations]";
inline constexpr std::string_view kAddedAssociations = "[Added Associations]";
inline constexpr std::string_view kDefaultApplications = "[Default Applications]";

// Follows the section headers line by line: inside the wanted section exactly while the last
// header seen (trimmed) equals it, letter case included.
class SectionTracker {
 public:
  explicit SectionTracker(std::string_view header) : header_(header) {}
  // Takes the next line (already trimmed); true when the line is a header.
  bool see(std::string_view trimmed_line);
  bool inside() const { return inside_; }

 private:
  std::string_view header_;
  bool inside_ = false;
};

// The value of a scheme-handler key line of the tracked section (trimmed, after the first "="),
// or nothing for any other line. Feeds the line to the tracker.
std::optional<std::string> scheme_handler_value(SectionTracker& tracker, std::string_view line);

// Whether one ";"-separated, trimmed item of the value equals the desktop file name.
bool lists_handler(std::string_view value, std::string_view desktop_file);

// The first non-empty item of the value.
std::optional<std::string> first_handler(std::string_view value);

// Whether a key line of the section lists the desktop file.
bool section_lists_handler(std::string_view text, std::string_view header,
                           std::string_view desktop_file);

// Whether a key line of the section names any handler.
bool section_has_handler(std::string_view text, std::string_view header);

// Adds the desktop file to the section's first key line, or a key line right after the section's
// header, or the section at the end. The result has line feeds only and ends with one.
std::string add_scheme_handler(std::string_view text, std::string_view header,
                               std::string_view desktop_file);

// The new text that offers the desktop file for the scheme: in the added associations, and as the
// default when no default is chosen. Nothing when the text already does so, or when the user has
// removed the association.
std::optional<std::string> update_mimeapps(std::string_view text, std::string_view desktop_file);

}  // namespace corvella::core
