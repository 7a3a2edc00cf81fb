/*
 * Turns a catalogue entry's JSON into an AppRecord. parse_catalog_entry first works out the
 * presentation kind, builds default_presentation from that kind, the theme colour and the
 * category, then lets the entry's "presentation" object override single fields through
 * read_presentation. Tabs and menu rows are read element by element with read_items. Words map to
 * enumerators by their index in fixed word arrays, so each array's order must follow its enum's
 * order. Wrong types and unknown words leave the default in place; only a non-object entry or a
 * missing string "name" rejects the whole entry.
 */
#include "apps/app_record.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/ascii.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

using json = nlohmann::json;

// Tabs must use one of these names, and a row's icon is kept only when it is one of them.
// is_icon_name scans the array linearly.
constexpr std::array<std::string_view, 161> kIconNames = {
    "book",          "help",         "info",         "star",        "repeat",
    "plus",          "list",         "grid",         "settings",    "globe",
    "chart",         "copy",         "trash",        "pen",         "search",
    "sparkle",       "clock",        "calendar",     "user",        "heart",
    "tag",           "bolt",         "camera",       "music",       "eye",
    "home",          "play",         "check",        "alert",       "share",
    "chevron-right", "mic",          "map-pin",      "lock",        "menu",
    "more",          "close",        "filter",       "sort",        "undo",
    "redo",          "refresh",      "download",     "upload",      "history",
    "bell",          "sidebar",      "chat",         "note",        "image",
    "folder",        "users",        "bookmark",     "mail",        "link",
    "drop",          "target",       "pause",        "file",        "archive",
    "slow",          "stop",         "speaker",      "star-filled", "bookmark-filled",
    "chevron-left",  "chevron-down", "chevron-up",   "swap",        "eye-off",
    "flame",         "cards",        "expand",       "wave",        "hand",
    "utensils",      "bag",          "bed",          "medical",     "barcode",
    "hash",          "compass",      "heart-filled", "smile",       "coffee",
    "train",         "basket",       "briefcase",    "body",        "shirt",
    "palette",       "leaf",         "paw",          "building",    "puzzle",
    "scale",         "coin",         "phone",        "plane",       "minus",
    "sliders",       "grip",         "external",     "inbox",       "circle",
    "check-circle",  "unlock",       "crown",        "cloud",       "sun",
    "moon",          "contrast",     "keyboard",     "glass",       "bottle",
    "receipt",       "wallet",       "walk",         "stretch",     "spark",
    "pill",          "marker",       "eraser",       "thermometer", "snowflake",
    "fridge",        "apple",        "hourglass",    "timer",       "dumbbell",
    "run",           "ruler",        "clipboard",    "columns",     "trophy",
    "card",          "calculator",   "car",          "suitcase",    "gift",
    "printer",       "bulb",         "pin",          "wrench",      "quote",
    "code",          "list-ordered", "arrow-up",     "arrow-down",  "paperclip",
    "brush",         "bucket",       "rect",         "line",        "type",
    "select",        "layers",       "spray",        "backspace",   "key",
    "wind",
};

// Both limits count bytes of the raw text, before any UTF-8 decoding.
constexpr std::size_t kMaxAppPathBytes = 512;
constexpr std::size_t kMaxMenuItemIdBytes = 32;
// Luminance (r*299 + g*587 + b*114) from which a splash colour counts as light.
constexpr std::uint32_t kLightLuminance = 41000;
// Each channel of a darkened splash is scaled to about this brightness on the 0-255 scale.
constexpr std::uint32_t kDarkSplashLevel = 24;

// An enumerator outside the array gives the empty view instead of reading past its end.
template <class Enum, std::size_t N>
std::string_view word_of(Enum value, const std::array<std::string_view, N>& words) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? words[index] : std::string_view{};
}

// The enumerator whose word the value is, when it is a string naming one.
template <class Enum, std::size_t N>
std::optional<Enum> enum_of(const json& value, const std::array<std::string_view, N>& words) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // The position of the matching word is cast to the enumerator, so "tool", at index 1, yields the
  // enumerator whose value is 1.
  for (std::size_t index = 0; index < N; ++index) {
    if (words[index] == text) return static_cast<Enum>(index);
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 3> kKindWords = {"app", "tool", "game"};
constexpr std::array<std::string_view, 3> kChromeWords = {"bar", "row", "none"};
constexpr std::array<std::string_view, 2> kBackWords = {"history", "close"};
constexpr std::array<std::string_view, 3> kOrientationWords = {"any", "portrait", "landscape"};
constexpr std::array<std::string_view, 3> kTitleWords = {"icon-name", "name", "none"};
constexpr std::array<std::string_view, 2> kTabKindWords = {"link", "event"};
constexpr std::array<std::string_view, 3> kRowKindWords = {"link", "event", "section"};

// Callers pass only objects, because get_ref throws nlohmann's type_error for any other JSON type.
const json* member(const json& object, std::string_view name) {
  const auto& members = object.get_ref<const json::object_t&>();
  const auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

bool is_string_member(const json& object, std::string_view name, std::string_view expected) {
  const json* value = member(object, name);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// Reads two hex digits starting at `position`. Text too short, or a non-hex digit, gives 0. For
// example, "#ff8000" at position 3 reads "80", which is 128.
std::uint32_t channel_at(std::string_view colour, std::size_t position) {
  if (position + 1 >= colour.size()) return 0;
  const int high = ascii_hex_value(colour[position]);
  const int low = ascii_hex_value(colour[position + 1]);
  if (high < 0 || low < 0) return 0;
  return static_cast<std::uint32_t>(high * 16 + low);
}

// The label trimmed, when it then holds 1 to `most` characters and no control character.
std::optional<std::string> checked_label(const std::string& text, std::size_t most) {
  // Length is counted in decoded code points after trimming, not in bytes, and invalid UTF-8 is
  // refused. For example, "  Hé  " becomes "Hé", which is 2 characters.
  const std::string_view trimmed = trim_white_space(text);
  const auto characters = decode_utf8(trimmed);
  if (!characters || characters->empty() || characters->size() > most) return std::nullopt;
  if (std::any_of(characters->begin(), characters->end(), is_control_char)) return std::nullopt;
  return std::string(trimmed);
}

// The "href" a link must carry and other kinds must not; a non-string value counts as absent.
// Nothing in the outer optional means the element breaks the rule.
std::optional<std::optional<std::string>> checked_href(const json& element, bool is_link) {
  const json* value = member(element, "href");
  const bool present = value != nullptr && value->is_string();
  if (!is_link) {
    if (present) return std::nullopt;
    return std::optional<std::string>();
  }
  // A link without an href, or whose href fails is_app_path, breaks the rule and drops the whole
  // element.
  if (!present || !is_app_path(value->get_ref<const std::string&>())) return std::nullopt;
  return std::optional<std::string>(value->get<std::string>());
}

const std::string* string_member(const json& object, std::string_view name) {
  const json* value = member(object, name);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<PresentationTab> read_tab(const json& element) {
  if (!element.is_object()) return std::nullopt;
  const std::string* id = string_member(element, "id");
  const std::string* label = string_member(element, "label");
  const std::string* icon = string_member(element, "icon");
  const json* kind_value = member(element, "kind");
  // A tab needs all four members as strings, and kind must be a known word. Unlike a row, a tab
  // with an unknown icon name is refused outright.
  if (id == nullptr || label == nullptr || icon == nullptr || kind_value == nullptr) {
    return std::nullopt;
  }
  const auto kind = enum_of<TabKind>(*kind_value, kTabKindWords);
  if (!kind || !is_menu_item_id(*id) || !is_icon_name(*icon)) return std::nullopt;
  auto trimmed = checked_label(*label, kMaxTabLabelChars);
  if (!trimmed) return std::nullopt;
  auto href = checked_href(element, *kind == TabKind::kLink);
  if (!href) return std::nullopt;
  return PresentationTab{
      .id = *id, .label = std::move(*trimmed), .icon = *icon, .kind = *kind, .href = *href};
}

std::optional<PresentationRow> read_row(const json& element) {
  if (!element.is_object()) return std::nullopt;
  const std::string* id = string_member(element, "id");
  const std::string* label = string_member(element, "label");
  const json* kind_value = member(element, "kind");
  if (id == nullptr || label == nullptr || kind_value == nullptr) return std::nullopt;
  const auto kind = enum_of<RowKind>(*kind_value, kRowKindWords);
  if (!kind || !is_menu_item_id(*id)) return std::nullopt;
  auto trimmed = checked_label(*label, kMaxRowLabelChars);
  if (!trimmed) return std::nullopt;
  auto href = checked_href(element, *kind == RowKind::kLink);
  if (!href) return std::nullopt;
  std::optional<std::string> icon;
  // A row's icon is optional: a missing, non-string or unknown name leaves it empty instead of
  // refusing the row.
  if (const std::string* name = string_member(element, "icon"); name && is_icon_name(*name)) {
    icon = *name;
  }
  return PresentationRow{.id = *id,
                         .label = std::move(*trimmed),
                         .kind = *kind,
                         .href = std::move(*href),
                         .icon = std::move(icon)};
}

// Accepted elements in array order, at most `most`, each id once; elements after the last one
// accepted are never examined.
template <class Item, class Read>
std::vector<Item> read_items(const json& array, std::size_t most, Read read) {
  std::vector<Item> items;
  std::unordered_set<std::string> ids;
  for (const json& element : array) {
    if (items.size() == most) break;
    auto item = read(element);
    // For a repeated id the first element is kept. Refused elements and repeats never count toward
    // `most`.
    if (!item || ids.contains(item->id)) continue;
    ids.insert(item->id);
    items.push_back(std::move(*item));
  }
  return items;
}

// A known presentation "kind" word wins. Otherwise installable "web" gives tool before category
// "game" is tried, so {"installable":"web","category":"game"} is a tool.
PresentationKind kind_of(const json& entry) {
  if (const json* presentation = member(entry, "presentation");
      presentation != nullptr && presentation->is_object()) {
    if (const json* kind = member(*presentation, "kind")) {
      if (auto known = enum_of<PresentationKind>(*kind, kKindWords)) return *known;
    }
  }
  if (is_string_member(entry, "installable", "web")) return PresentationKind::kTool;
  if (is_string_member(entry, "category", "game")) return PresentationKind::kGame;
  return PresentationKind::kApp;
}

void read_presentation(const json& object, bool game, Presentation& out) {
  const bool tool = out.kind == PresentationKind::kTool;
  if (const json* value = member(object, "chrome")) {
    if (auto chrome = enum_of<WindowChrome>(*value, kChromeWords)) {
      // A bare app that asks for no chrome at all gets the row: only tools, and presentations
      // that state their kind, may go without.
      const bool may_drop = tool || member(object, "kind") != nullptr;
      // For example, {"chrome":"none"} alone gives the row, while {"kind":"app","chrome":"none"}
      // gives no chrome.
      out.chrome = *chrome == WindowChrome::kNone && !may_drop ? WindowChrome::kRow : *chrome;
    }
  }
  if (const json* value = member(object, "back")) {
    if (auto back = enum_of<BackAction>(*value, kBackWords)) out.back = *back;
  }
  if (const json* value = member(object, "orientation")) {
    if (auto orientation = enum_of<Orientation>(*value, kOrientationWords)) {
      out.orientation = *orientation;
    }
  }
  if (const std::string* splash = string_member(object, "splash");
      splash && is_hex_colour(*splash)) {
    // Stored in lower case so that splash colours compare the same whatever case the catalogue
    // used.
    out.splash = ascii_lower(*splash);
  }
  // For games the dark splash always copies the splash, and any "splashDark" is ignored. Otherwise
  // a valid "splashDark" wins, and failing that the dark splash is derived from the splash as
  // possibly overridden above.
  if (game) {
    out.splash_dark = out.splash;
  } else if (const std::string* dark = string_member(object, "splashDark");
             dark && is_hex_colour(*dark)) {
    out.splash_dark = ascii_lower(*dark);
  } else {
    out.splash_dark = splash_colour(out.splash);
  }
  if (const json* value = member(object, "pause"); value && value->is_boolean()) {
    // Uses out.kind rather than `game`, so an entry whose category is "game" but whose kind is app
    // never pauses.
    out.pause = value->get<bool>() && out.kind == PresentationKind::kGame;
  }
  if (const json* value = member(object, "adBanner"); value && value->is_boolean()) {
    out.ad_banner = value->get<bool>();
  }
  if (const json* value = member(object, "fullscreen"); value && value->is_boolean()) {
    out.fullscreen = value->get<bool>();
  }
  if (const json* value = member(object, "secure"); value && value->is_boolean()) {
    out.secure = value->get<bool>();
  }
  if (const json* value = member(object, "title")) {
    if (auto title = enum_of<TitleStyle>(*value, kTitleWords)) out.title = *title;
  }
  if (const json* value = member(object, "tabs"); value && value->is_array()) {
    auto tabs = read_items<PresentationTab>(*value, kMaxPresentationTabs, read_tab);
    // Fewer accepted tabs than kMinPresentationTabs leaves the tabs already in `out` in place.
    if (tabs.size() >= kMinPresentationTabs) out.tabs = std::move(tabs);
  }
  if (const json* value = member(object, "menu"); value && value->is_array()) {
    // Any "menu" array replaces the rows, even when none are accepted, so a tool given "menu":[]
    // loses its default rows.
    out.menu = read_items<PresentationRow>(*value, kMaxPresentationRows, read_row);
  }
}

}  // namespace

// Each returns the empty view for an enumerator with no word.
std::string_view presentation_kind_word(PresentationKind kind) { return word_of(kind, kKindWords); }
std::string_view window_chrome_word(WindowChrome chrome) { return word_of(chrome, kChromeWords); }
std::string_view back_action_word(BackAction back) { return word_of(back, kBackWords); }
std::string_view orientation_word(Orientation orientation) {
  return word_of(orientation, kOrientationWords);
}
std::string_view title_style_word(TitleStyle title) { return word_of(title, kTitleWords); }
std::string_view tab_kind_word(TabKind kind) { return word_of(kind, kTabKindWords); }
std::string_view row_kind_word(RowKind kind) { return word_of(kind, kRowKindWords); }

std::span<const std::string_view> icon_names() { return kIconNames; }

bool is_icon_name(std::string_view name) {
  return std::find(kIconNames.begin(), kIconNames.end(), name) != kIconNames.end();
}

// The default menu of a tool: four section rows with fixed ids, none of them a link.
std::vector<PresentationRow> tool_rows() {
  const auto row = [](std::string_view id, std::string_view label, std::string_view icon) {
    return PresentationRow{.id = std::string(id),
                           .label = std::string(label),
                           .kind = RowKind::kSection,
                           .href = std::nullopt,
                           .icon = std::string(icon)};
  };
  return {
      row("how-to", "How to use", "book"),
      row("faq", "Questions", "help"),
      row("about", "About this tool", "info"),
      row("rate", "Rate this tool", "star"),
  };
}

// Either case is accepted; callers lower-case the colour before storing it.
bool is_hex_colour(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), is_ascii_hex_digit);
}

// Colours below the threshold come back unchanged. Lighter ones have each channel scaled by 24 /
// (luminance / 1000). For example, "#ffffff" has luminance 255000 and divisor 255, so each channel
// becomes 24 ("18") and the result is "#181818". "#202020" has luminance 32000 and is returned as
// is. A malformed colour reads as all zeros and is returned unchanged.
std::string splash_colour(std::string_view colour) {
  const std::uint32_t r = channel_at(colour, 1);
  const std::uint32_t g = channel_at(colour, 3);
  const std::uint32_t b = channel_at(colour, 5);
  const std::uint32_t luminance = r * 299 + g * 587 + b * 114;
  if (luminance < kLightLuminance) return std::string(colour);
  // At least 41 here, since the luminance is at least 41000, so the division below never divides
  // by zero.
  const std::uint32_t divisor = luminance / 1000;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string dark = "#";
  for (const std::uint32_t channel : {r, g, b}) {
    // At most 255 * 24 / 41, so two digits always suffice.
    const std::uint32_t scaled = channel * kDarkSplashLevel / divisor;
    dark += kDigits[(scaled >> 4) & 0x0f];
    dark += kDigits[scaled & 0x0f];
  }
  return dark;
}

bool is_app_path(std::string_view text) {
  if (text == "/") return true;
  // Text beginning "//" is refused because URL resolution reads it as naming a host. The byte
  // limit is checked before decoding.
  if (!text.starts_with('/') || text.starts_with("//") || text.size() > kMaxAppPathBytes) {
    return false;
  }
  const auto characters = decode_utf8(text);
  if (!characters) return false;
  // Invalid UTF-8, a backslash or any control character anywhere refuses the path.
  return std::none_of(characters->begin(), characters->end(),
                      [](char32_t c) { return c == U'\\' || is_control_char(c); });
}

bool is_menu_item_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxMenuItemIdBytes) return false;
  // For example, "how-to" passes, while "2fa" and "How" fail on their first character.
  if (!is_ascii_lower(text[0])) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_ascii_lower_alphanumeric(c) || c == '-'; });
}

Presentation default_presentation(PresentationKind kind, std::string_view theme_colour,
                                  bool category_is_game) {
  // Tools get the bar, the close action and the tool rows; every other kind gets the row and
  // history. A game by category or by kind runs fullscreen and keeps its splash for dark mode, but
  // only the game kind pauses. An invalid theme colour falls back to kDefaultSplash.
  const bool game = category_is_game || kind == PresentationKind::kGame;
  const bool tool = kind == PresentationKind::kTool;
  Presentation presentation;
  presentation.splash =
      is_hex_colour(theme_colour) ? ascii_lower(theme_colour) : std::string(kDefaultSplash);
  presentation.kind = kind;
  presentation.chrome = tool ? WindowChrome::kBar : WindowChrome::kRow;
  presentation.back = tool ? BackAction::kClose : BackAction::kHistory;
  if (tool) presentation.menu = tool_rows();
  presentation.splash_dark = game ? presentation.splash : splash_colour(presentation.splash);
  presentation.orientation = Orientation::kAny;
  presentation.title = TitleStyle::kIconName;
  presentation.ad_banner = true;
  presentation.fullscreen = game;
  presentation.secure = false;
  presentation.pause = kind == PresentationKind::kGame;
  return presentation;
}

std::optional<AppRecord> parse_catalog_entry(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  AppRecord record;
  // Non-string items in "device" are skipped, not refused.
  if (const json* device = member(entry, "device"); device && device->is_array()) {
    for (const json& item : *device) {
      if (item.is_string()) record.device.push_back(item.get<std::string>());
    }
  }
  const PresentationKind kind = kind_of(entry);
  const std::string* theme = string_member(entry, "themeColor");
  const bool category_game = is_string_member(entry, "category", "game");
  record.presentation = default_presentation(
      kind, theme ? std::string_view(*theme) : std::string_view{}, category_game);
  if (const json* presentation = member(entry, "presentation");
      presentation && presentation->is_object()) {
    // The game flag covers a "game" category as well as a game kind, including a kind set by
    // presentation "kind".
    read_presentation(*presentation, category_game || kind == PresentationKind::kGame,
                      record.presentation);
  }
  const std::string* name = string_member(entry, "name");
  // The name is checked only after the presentation is built, so an entry without one is refused
  // whatever else it holds.
  if (name == nullptr) return std::nullopt;
  record.name = *name;
  // Read from "installable" directly, so the web flag stays independent of any kind the
  // presentation states.
  record.web = is_string_member(entry, "installable", "web");
  return record;
}

}  // namespace corvella::core
