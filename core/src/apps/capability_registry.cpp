/*
 * Holds the capability registry as one constant array built from short platform and tier
 * constants, plus the user-gesture pairs, and answers lookups over them by linear search. The
 * enum-to-word functions index fixed word arrays by the enumerator's number through word_of, so
 * each array's order must match its enumeration's values. Platform lookups turn an out-of-range
 * platform into mode no, and platform_since parses a version only for provided modes.
 * capability_availability looks only for the notify.ask device entry and ignores every other
 * entry.
 */
#include "apps/capability_registry.h"

#include <algorithm>

namespace corvella::core {
namespace {

// Provided natively from shell version 1.0.0; kN010 is the same from 0.1.0, and kW is provided by
// the web view from 1.0.0.
constexpr PlatformEntry kN{PlatformMode::kNative, "1.0.0"};
constexpr PlatformEntry kN010{PlatformMode::kNative, "0.1.0"};
constexpr PlatformEntry kW{PlatformMode::kWeb, "1.0.0"};
// Modes no and later carry an empty since text; platform_since never parses it, because
// is_provided is false for both.
constexpr PlatformEntry kNo{PlatformMode::kNo, ""};
constexpr PlatformEntry kLater{PlatformMode::kLater, ""};

// Short aliases keep each registry row on one or two lines.
constexpr CapabilityTier kTierA = CapabilityTier::kA;
constexpr CapabilityTier kTierB = CapabilityTier::kB;
constexpr CapabilityTier kTierC = CapabilityTier::kC;
constexpr CapabilityTier kTierD = CapabilityTier::kD;

// Every record is at capability version 1.
constexpr CapabilitySpec record(std::string_view id, NameList methods, NameList permissions,
                                std::array<PlatformEntry, kShellPlatformCount> platforms,
                                bool declarable, bool store_sensitive, CapabilityTier tier) {
  // Aggregate order is the declaration order of CapabilitySpec: id, methods, permissions,
  // platforms, version, declarable, storeSensitive, tier; the literal 1 fills version.
  return CapabilitySpec{id, methods, permissions, platforms, 1, declarable, store_sensitive, tier};
}

// Arguments: id, methods, permissions, platforms (ios, android, macos, windows, linux),
// declarable, storeSensitive, tier. The launcher web app carries its own copy of these records;
// change both together.
constexpr std::array<CapabilitySpec, kCapabilityCount> kRegistry = {{
    record("appWindow", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("signIn", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("secureStorage", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("push", {}, {"notifications"}, {kN, kN, kN, kN, kNo}, false, false, kTierC),
    record("reminders", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("notify.local", {"show"}, {"notifications"}, {kN, kN, kN, kN, kN}, true, false, kTierB),
    record("notify.ask", {"state", "ask", "changed"}, {}, {kN010, kN010, kN010, kN010, kN010}, true,
           false, kTierB),
    record("badge", {"set"}, {}, {kN, kN, kN, kN, kN}, true, false, kTierB),
    record("backgroundRefresh", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("serviceWorkers", {}, {}, {kNo, kW, kW, kW, kW}, false, false, kTierC),
    record("deepLinks", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("openFiles", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("shareInto", {}, {}, {kN, kN, kN, kN, kNo}, false, false, kTierC),
    record("biometricLock", {}, {}, {kN, kN, kN, kN, kNo}, false, false, kTierC),
    record("updates", {}, {}, {kN, kN, kN, kN, kN}, false, false, kTierC),
    record("popups", {"open"}, {}, {kN, kN, kN, kN, kN}, true, false, kTierB),
    record("camera", {}, {"camera"}, {kW, kW, kW, kW, kW}, true, true, kTierA),
    record("microphone", {}, {"microphone"}, {kW, kW, kW, kW, kW}, true, true, kTierA),
    record("filePicker", {}, {}, {kW, kN, kW, kW, kW}, true, false, kTierA),
    record("download", {"save"}, {}, {kN, kN, kN, kN, kN}, true, false, kTierB),
    record("print", {"print"}, {}, {kN, kN010, kN, kW, kW}, true, false, kTierB),
    record("share", {"share"}, {}, {kN, kN010, kN, kN, kNo}, true, false, kTierB),
    record("clipboard", {}, {}, {kW, kW, kW, kW, kW}, true, false, kTierA),
    record("speechOut", {}, {}, {kW, kW, kW, kW, kW}, true, false, kTierA),
    record("speechRecognition", {"start", "stop"}, {"microphone", "speech"}, {kN, kN, kN, kN, kNo},
           true, true, kTierB),
    record("backgroundAudio", {"set"}, {}, {kN010, kN010, kW, kW, kW}, true, false, kTierB),
    record("fullscreen", {"enter", "exit", "lockOrientation"}, {}, {kN, kN, kN, kN, kN}, true,
           false, kTierB),
    record("keepAwake", {"request", "release"}, {}, {kN, kN010, kN, kN, kN}, true, false, kTierB),
    record("haptics", {"impact", "notify", "vibrate", "pattern", "cancel"}, {},
           {kN, kN010, kN, kNo, kNo}, true, false, kTierB),
    record("fileSystemAccess", {}, {}, {kNo, kNo, kNo, kW, kNo}, true, false, kTierA),
    record("health", {"availability", "read", "write"}, {"health.read", "health.write"},
           {kN, kN, kNo, kNo, kNo}, true, true, kTierD),
    record("motion", {"subscribe", "unsubscribe"}, {"motion"}, {kW, kW, kNo, kN, kN}, true, false,
           kTierD),
    record("orientation", {}, {}, {kW, kW, kNo, kN, kN}, true, false, kTierA),
    record("magnetometer", {"subscribe", "unsubscribe"}, {}, {kN, kN, kNo, kN, kN}, true, false,
           kTierD),
    record("proximity", {"subscribe", "unsubscribe"}, {}, {kN, kN, kNo, kN, kNo}, true, false,
           kTierD),
    record("ambientLight", {"subscribe", "unsubscribe"}, {}, {kNo, kN, kNo, kN, kN}, true, false,
           kTierD),
    record("barometer", {"subscribe", "unsubscribe"}, {"motion"}, {kN, kN, kNo, kNo, kNo}, true,
           false, kTierD),
    record("activity", {"steps", "current"}, {"motion"}, {kN, kN, kNo, kNo, kNo}, true, true,
           kTierD),
    record("depthCapture", {"availability", "capture"}, {"camera"}, {kN, kN, kNo, kLater, kNo},
           true, true, kTierD),
    record("location", {}, {"location"}, {kW, kW, kW, kW, kW}, true, true, kTierA),
    record("location.session", {"start", "stop"}, {"location"}, {kN, kN, kNo, kNo, kNo}, true, true,
           kTierD),
    record("ble", {"scan", "connect", "read", "write", "subscribe", "disconnect"}, {"bluetooth"},
           {kN, kN, kN, kN, kN}, true, true, kTierD),
    record("bluetooth.classic", {"scan", "connect"}, {"bluetooth"},
           {kNo, kN, kLater, kLater, kLater}, true, true, kTierD),
    record("wifi.current", {"current"}, {"location"}, {kN, kN, kN, kN, kN}, true, true, kTierD),
    record("wifi.scan", {"scan"}, {"location", "nearbyWifi"}, {kNo, kN, kN, kN, kN}, true, true,
           kTierD),
    record("wifi.join", {"join"}, {}, {kN, kN, kN, kN, kN}, true, true, kTierD),
    record("localNetwork", {"discover"}, {"localNetwork"}, {kN, kN, kN, kN, kN}, true, true,
           kTierD),
    record("nfc", {"read", "write"}, {"nfc"}, {kN, kN, kNo, kNo, kNo}, true, true, kTierD),
    record("uwb", {"range"}, {}, {kLater, kLater, kNo, kNo, kNo}, true, false, kTierD),
    record("usb", {"list", "open", "transfer"}, {}, {kNo, kLater, kN, kN, kN}, true, true, kTierD),
    record("contacts", {"pick"}, {}, {kN, kN, kN, kNo, kNo}, true, true, kTierB),
    record("contacts.read", {"list"}, {"contacts"}, {kN, kN, kN, kNo, kNo}, true, true, kTierD),
    record("calendar", {"addEvent", "listEvents"}, {"calendar"}, {kN, kN, kN, kN, kN}, true, true,
           kTierD),
    record("ai.prompt", {"availability", "prompt"}, {}, {kN, kN, kN, kN, kNo}, true, true, kTierD),
    record("ai.summarize", {"availability", "summarize"}, {}, {kN, kN, kN, kN, kNo}, true, true,
           kTierD),
    record("ai.rewrite", {"availability", "rewrite"}, {}, {kN, kN, kN, kN, kNo}, true, true,
           kTierD),
    record("ai.proofread", {"availability", "proofread"}, {}, {kN, kN, kN, kN, kNo}, true, true,
           kTierD),
    record("ai.describeImage", {"availability", "describeImage"}, {}, {kN, kN, kN, kN, kNo}, true,
           true, kTierD),
    record("ai.translate", {"availability", "translate"}, {}, {kN, kN, kN, kNo, kNo}, true, false,
           kTierD),
    record("ai.detectLanguage", {"availability", "detectLanguage"}, {}, {kN, kN, kN, kNo, kNo},
           true, false, kTierD),
    record("ai.ocr", {"availability", "ocr"}, {}, {kN, kN, kN, kN, kNo}, true, false, kTierD),
    record("ai.transcribe", {"availability", "transcribe"}, {"microphone", "speech"},
           {kN, kN, kN, kN, kNo}, true, true, kTierD),
}};

// Each pair is matched as a whole, so a capability may appear more than once with different
// methods, as fullscreen and nfc do; a method of the same capability that is not listed, such as
// fullscreen exit, needs no gesture.
constexpr std::array<UserActivationPair, 7> kUserActivationPairs = {{
    {"share", "share"},
    {"print", "print"},
    {"contacts", "pick"},
    {"fullscreen", "enter"},
    {"fullscreen", "lockOrientation"},
    {"nfc", "read"},
    {"nfc", "write"},
}};

// The full device entry an app writes for notify.ask, which is kDeviceEntryPrefix followed by the
// capability id, matched byte for byte.
constexpr std::string_view kNotifyAskEntry = "device:notify.ask";

// Shared lookup for the word functions: the enum's underlying number is the index, so with a
// four-word array the values 0 to 3 give words and anything from 4 up gives the empty text instead
// of reading past the array.
template <std::size_t N, class Enum>
std::string_view word_of(const std::array<std::string_view, N>& words, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? words[index] : std::string_view{};
}

}  // namespace

std::string_view platform_mode_word(PlatformMode mode) {
  // Order follows the enumerator numbers: kWeb 0, kNative 1, kNo 2, kLater 3.
  static constexpr std::array<std::string_view, 4> kWords = {"web", "native", "no", "later"};
  return word_of(kWords, mode);
}

std::string_view capability_tier_word(CapabilityTier tier) {
  // Indexes 0 to 3 match kA to kD in declaration order.
  static constexpr std::array<std::string_view, 4> kWords = {"A", "B", "C", "D"};
  return word_of(kWords, tier);
}

std::string_view capability_state_word(CapabilityState state) {
  // Eight words in the order of the numbers 0 to 7 given to CapabilityState; the words go out in
  // the page handshake, so reordering either side changes what pages read.
  static constexpr std::array<std::string_view, 8> kWords = {"ready",
                                                             "needs_permission",
                                                             "download",
                                                             "denied",
                                                             "unsupported_device",
                                                             "unsupported_platform",
                                                             "refused_by_store",
                                                             "disabled"};
  return word_of(kWords, state);
}

// The span views the static array directly, and its fixed extent matches the array's size.
std::span<const CapabilitySpec, kCapabilityCount> capability_registry() { return kRegistry; }

const CapabilitySpec* find_capability(std::string_view id) {
  // Linear scan in registry order; the first record with an equal id wins, and the returned
  // address points into the static array.
  for (const CapabilitySpec& spec : kRegistry) {
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

PlatformEntry platform_entry(const CapabilitySpec& spec, ShellPlatform platform) {
  // ShellPlatform's number is the index into the record's platforms array.
  const auto index = static_cast<std::size_t>(platform);
  // A value cast from outside the enumeration reads as mode no with an empty since, never as a
  // provided mode.
  if (index >= spec.platforms.size()) return PlatformEntry{PlatformMode::kNo, {}};
  return spec.platforms[index];
}

std::optional<ShellVersion> platform_since(const PlatformEntry& entry) {
  // Checking the mode first keeps the empty since text of no and later away from the parser; for
  // kN010 the text "0.1.0" is what parse_shell_version receives.
  if (!is_provided(entry.mode)) return std::nullopt;
  return parse_shell_version(entry.since);
}

std::span<const UserActivationPair> user_activation_pairs() { return kUserActivationPairs; }

bool needs_user_activation(std::string_view capability_id, std::string_view method) {
  // Scans all seven pairs, and both texts must be equal: ("share", "share") gives true, but
  // ("share", "Share") and ("print", "share") give false.
  return std::any_of(kUserActivationPairs.begin(), kUserActivationPairs.end(),
                     [&](const UserActivationPair& pair) {
                       return pair.capability == capability_id && pair.method == method;
                     });
}

AvailabilityMap capability_availability(std::span<const std::string> device_entries) {
  AvailabilityMap availability;
  // Each std::string is compared with the view; only an exact "device:notify.ask" counts, so a
  // differently cased or padded entry, or an empty span, leaves the map empty.
  const bool lists_notify_ask = std::find(device_entries.begin(), device_entries.end(),
                                          kNotifyAskEntry) != device_entries.end();
  // The map gets at most one entry; repeated entries change nothing, because only presence is
  // tested.
  if (lists_notify_ask) availability.emplace("notify.ask", CapabilityState::kReady);
  return availability;
}

}  // namespace corvella::core
