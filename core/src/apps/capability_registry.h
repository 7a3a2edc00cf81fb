// The fixed list of device capabilities an app page may ask for through the bridge, the
// (capability, method) pairs that need a user gesture, and what this build can offer an app.
// Everything here is constant; any thread may read it without a lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/host_config_types.h"
#include "shell/shell_version.h"

namespace corvella::core {

// How one platform provides a capability. The numbers are part of the registry's vocabulary.
enum class PlatformMode : std::uint8_t {
  kWeb = 0,     // the web view provides it; the shell only decides permission prompts
  kNative = 1,  // the shell provides it
  kNo = 2,      // never on this platform
  kLater = 3,   // not yet on this platform
};

// "web", "native", "no" or "later"; the empty text for a value outside the enumeration.
std::string_view platform_mode_word(PlatformMode mode);

// True for the modes under which a platform provides the capability at all (web, native).
constexpr bool is_provided(PlatformMode mode) {
  return mode == PlatformMode::kWeb || mode == PlatformMode::kNative;
}

struct PlatformEntry {
  PlatformMode mode = PlatformMode::kNo;
  // Shell version text from which the platform provides it; empty for modes no and later.
  std::string_view since;
};

enum class CapabilityTier : std::uint8_t { kA, kB, kC, kD };

// "A", "B", "C" or "D"; the empty text for a value outside the enumeration.
std::string_view capability_tier_word(CapabilityTier tier);

// A short list of names stored inline, so the whole registry is a constant with no allocation.
class NameList {
 public:
  static constexpr std::size_t kCapacity = 6;

  constexpr NameList() = default;
  // More names than kCapacity cannot be constant-evaluated, so an overlong row fails to build.
  constexpr NameList(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) names_[size_++] = name;
  }

  constexpr const std::string_view* begin() const { return names_.data(); }
  constexpr const std::string_view* end() const { return names_.data() + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr std::string_view operator[](std::size_t index) const { return names_[index]; }

  // Exact byte comparison: no case folding, no trimming.
  constexpr bool contains(std::string_view name) const {
    for (std::string_view entry : *this) {
      if (entry == name) return true;
    }
    return false;
  }

 private:
  std::array<std::string_view, kCapacity> names_{};
  std::size_t size_ = 0;
};

// One registry record.
struct CapabilitySpec {
  std::string_view id;   // case-sensitive ASCII, e.g. "notify.ask"
  NameList methods;      // methods a request may name; may be empty
  NameList permissions;  // non-empty means the bridge consults the person's grants
  std::array<PlatformEntry, kShellPlatformCount> platforms;  // indexed by ShellPlatform
  std::uint32_t version = 1;
  bool declarable = false;  // an app may list it among its device entries
  bool storeSensitive = false;
  CapabilityTier tier = CapabilityTier::kC;  // tier C is exactly the non-declarable records
};

inline constexpr std::size_t kCapabilityCount = 62;

// All records in their fixed order.
std::span<const CapabilitySpec, kCapabilityCount> capability_registry();

// The record whose id equals `id` byte for byte, or nullptr. The pointer stays valid for the
// life of the process.
const CapabilitySpec* find_capability(std::string_view id);

// A platform's entry of a record. A platform value outside the enumeration reads as mode no, so
// a corrupt index can never make a capability look available.
PlatformEntry platform_entry(const CapabilitySpec& spec, ShellPlatform platform);

// The version from which the entry's platform provides the capability: nothing for modes no and
// later, and nothing when the text does not parse. Callers differ on what an unreadable version
// means, so they tell the two apart with is_provided().
std::optional<ShellVersion> platform_since(const PlatformEntry& entry);

// The state of one capability for one app. The words appear in the page handshake.
enum class CapabilityState : std::uint8_t {
  kReady = 0,
  kNeedsPermission = 1,
  kDownload = 2,
  kDenied = 3,
  kUnsupportedDevice = 4,
  kUnsupportedPlatform = 5,
  kRefusedByStore = 6,
  kDisabled = 7,
};

// "ready", "needs_permission", "download", "denied", "unsupported_device",
// "unsupported_platform", "refused_by_store" or "disabled"; the empty text for a value outside
// the enumeration.
std::string_view capability_state_word(CapabilityState state);

struct UserActivationPair {
  std::string_view capability;
  std::string_view method;
};

// The seven (capability, method) pairs that only a user gesture may trigger, in fixed order.
std::span<const UserActivationPair> user_activation_pairs();

// True exactly when (capability_id, method) is one of the user-activation pairs, byte for byte.
bool needs_user_activation(std::string_view capability_id, std::string_view method);

// An app lists a capability as this prefix followed by the capability id.
inline constexpr std::string_view kDeviceEntryPrefix = "device:";

// Capability id -> state, ordered by id. A capability absent from the map has no known state;
// its readers decide what that means for them.
using AvailabilityMap = std::map<std::string, CapabilityState, std::less<>>;

// What this build can offer an app with the given device entries: notify.ask is ready when the
// app lists it, and nothing else is known.
AvailabilityMap capability_availability(std::span<const std::string> device_entries);

}  // namespace corvella::core
