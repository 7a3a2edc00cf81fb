// An app as the shell knows it, and how its window is dressed, read from one catalogue entry or
// from the stored object of a user-made app.
//
// App data comes from the store and from people's own apps, so the reader never fails loudly: a
// member that is missing, of the wrong JSON type or not allowed keeps its default, a tab or menu
// row that breaks a rule is skipped, and only an entry that is not an object or has no string
// "name" gives no record at all. Everything here is pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::core {

enum class PresentationKind : std::uint8_t { kApp, kTool, kGame };
enum class WindowChrome : std::uint8_t { kBar, kRow, kNone };
enum class BackAction : std::uint8_t { kHistory, kClose };
enum class Orientation : std::uint8_t { kAny, kPortrait, kLandscape };
enum class TitleStyle : std::uint8_t { kIconName, kName, kNone };
enum class TabKind : std::uint8_t { kLink, kEvent };
enum class RowKind : std::uint8_t { kLink, kEvent, kSection };

// The words of the presentation format: "app", "tool", "game"; "bar", "row", "none";
// "history", "close"; "any", "portrait", "landscape"; "icon-name", "name", "none"; "link",
// "event"; "link", "event", "section". A value outside its enumeration gives the empty text.
std::string_view presentation_kind_word(PresentationKind kind);
std::string_view window_chrome_word(WindowChrome chrome);
std::string_view back_action_word(BackAction back);
std::string_view orientation_word(Orientation orientation);
std::string_view title_style_word(TitleStyle title);
std::string_view tab_kind_word(TabKind kind);
std::string_view row_kind_word(RowKind kind);

// One tab of the app's tab bar.
struct PresentationTab {
  std::string id;     // passes is_menu_item_id
  std::string label;  // trimmed, 1 to 14 characters, no control character
  std::string icon;   // one of icon_names()
  TabKind kind = TabKind::kLink;
  std::optional<std::string> href;  // set exactly for kLink, and passes is_app_path

  bool operator==(const PresentationTab&) const = default;
};

// One row of the app's window menu.
struct PresentationRow {
  std::string id;     // passes is_menu_item_id
  std::string label;  // trimmed, 1 to 28 characters, no control character
  RowKind kind = RowKind::kLink;
  std::optional<std::string> href;  // set exactly for kLink, and passes is_app_path
  std::optional<std::string> icon;  // one of icon_names() when set

  bool operator==(const PresentationRow&) const = default;
};

inline constexpr std::size_t kMaxPresentationTabs = 5;
inline constexpr std::size_t kMinPresentationTabs = 2;
inline constexpr std::size_t kMaxPresentationRows = 10;
inline constexpr std::size_t kMaxTabLabelChars = 14;
inline constexpr std::size_t kMaxRowLabelChars = 28;

// The splash colour of an app without a usable theme colour.
inline constexpr std::string_view kDefaultSplash = "#1b1840";

// A default-constructed value is the presentation of a plain app without a theme colour.
struct Presentation {
  PresentationKind kind = PresentationKind::kApp;
  WindowChrome chrome = WindowChrome::kRow;
  BackAction back = BackAction::kHistory;
  Orientation orientation = Orientation::kAny;
  std::string splash{kDefaultSplash};       // "#rrggbb", lower case
  std::string splash_dark{kDefaultSplash};  // "#rrggbb", lower case
  bool pause = false;                       // only ever true for kGame
  bool ad_banner = true;
  bool fullscreen = false;
  bool secure = false;  // the window's content is protected from capture
  TitleStyle title = TitleStyle::kIconName;
  std::vector<PresentationTab> tabs;  // empty, or 2 to 5 tabs
  std::vector<PresentationRow> menu;  // at most 10 rows

  bool operator==(const Presentation&) const = default;
};

// The slug is the lookup key and is not part of the record.
struct AppRecord {
  std::string name;                 // as given: not trimmed, may be empty
  std::vector<std::string> device;  // the entry's device texts in order, unchecked
  Presentation presentation;
  bool web = false;  // "installable" is "web": the app opens as a tool window

  bool operator==(const AppRecord&) const = default;
};

// The 161 icon names a tab or a menu row may carry, in their fixed order.
std::span<const std::string_view> icon_names();
bool is_icon_name(std::string_view name);

// The four section rows a tool gets when its presentation names no menu: how-to, faq, about,
// rate.
std::vector<PresentationRow> tool_rows();

// Exactly 7 bytes: "#" and six characters of 0-9, a-f, A-F.
bool is_hex_colour(std::string_view text);

// The dark splash colour of a colour: a colour of luminance above 40999 (r*299 + g*587 + b*114)
// is scaled down to a luminance of about 24 in the same hue; a darker one is given back as it
// is. A digit pair that is missing or not hexadecimal counts as 0.
std::string splash_colour(std::string_view colour);

// A path inside the app: "/" alone, or at most 512 bytes starting with one "/" (not "//"), with
// no backslash and no C0 or C1 control character. Query, fragment, spaces, percent signs and dot
// segments are not looked at. Text that is not UTF-8 fails, since its characters cannot be told.
bool is_app_path(std::string_view text);

// 1 to 32 bytes of a-z, 0-9 and '-', the first a letter.
bool is_menu_item_id(std::string_view text);

// The presentation of an app before its own "presentation" member is read. A tool in the game
// category is a tool with the colours and full screen of a game.
Presentation default_presentation(PresentationKind kind, std::string_view theme_colour,
                                  bool category_is_game);

// Reads one catalogue entry (or a stored user-made app, which has the same shape). Nothing only
// when the entry is not an object or its "name" is not a string.
std::optional<AppRecord> parse_catalog_entry(const nlohmann::json& entry);

}  // namespace corvella::core
