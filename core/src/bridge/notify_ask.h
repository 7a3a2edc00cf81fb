// The pure part of the bridge's notify.ask capability: what its arguments may hold, which state
// word answers a page, and when the launcher is asked to request notification consent. The
// reminder state that feeds it (the launcher's last report, the last ask) lives elsewhere, behind
// its own lock; callers copy what they need out of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

enum class NotifyAskMethod : std::uint8_t { kState, kAsk, kChanged };

struct NotifyAskCall {
  NotifyAskMethod method = NotifyAskMethod::kState;
  std::optional<std::string> user;  // only for state and ask

  bool operator==(const NotifyAskCall&) const = default;
};

// "state" and "ask" take an object with at most "user" (1 to 64 bytes of A-Z, a-z, 0-9, '-',
// '_'); "changed" takes no members. Absent and null args are an empty object. The error text is
// for diagnostics; every error answers the page "unavailable".
Result<NotifyAskCall, std::string> read_notify_ask_call(std::string_view method,
                                                        const std::optional<nlohmann::json>& args);

enum class NotifyState : std::uint8_t {
  kUnavailable,
  kPending,
  kAsking,
  kSignedOut,
  kOtherAccount,
  kDenied,
  kGranted,
  kDefault,
  kOff,
};

// "unavailable", "pending", "asking", "signed_out", "other_account", "denied", "granted",
// "default" or "off"; the empty text for a value outside the enumeration.
std::string_view notify_state_word(NotifyState state);

// The notification permission as the launcher sees it; any word but granted and denied reads as
// default.
enum class NotificationPermission : std::uint8_t { kGranted = 0, kDenied = 1, kDefault = 2 };

// What the launcher last reported about its account and notification wish.
struct LauncherReport {
  std::optional<std::string> user;
  bool signed_in = false;
  bool wanted = false;
  NotificationPermission permission = NotificationPermission::kDefault;

  bool operator==(const LauncherReport&) const = default;
};

// For this long after an ask the page is told "asking" and no second ask is sent.
inline constexpr std::chrono::seconds kNotifyAskQuietTime{180};

// True while fewer than 180 whole seconds have passed since the ask. A clock reading before the
// ask counts as no time passed.
bool asked_recently(std::optional<std::chrono::steady_clock::time_point> asked_at,
                    std::chrono::steady_clock::time_point now);

// The state word for an app page, from the launcher's last report (null before the first one),
// whether the launcher was asked recently, and the account id the page gave, if any. The caller
// answers "unavailable" itself when it cannot read the reminder state.
NotifyState notify_state_of(const LauncherReport* report, bool recently_asked,
                            std::optional<std::string_view> user);

// An "ask" that finds one of these states makes the launcher request consent.
bool notify_ask_prompts_launcher(NotifyState state);

// What one "ask" does: whether the launcher is asked now (the caller then records `now` as the
// time of the ask) and the state word the page is told afterwards. Repeated asks within the quiet
// time answer "asking" and never reach the launcher twice.
struct NotifyAskStep {
  bool asks_launcher = false;
  NotifyState answer = NotifyState::kUnavailable;

  bool operator==(const NotifyAskStep&) const = default;
};
NotifyAskStep notify_ask_step(const LauncherReport* report,
                              std::optional<std::chrono::steady_clock::time_point> asked_at,
                              std::chrono::steady_clock::time_point now,
                              std::optional<std::string_view> user);

// Run in the launcher window to have it request notification consent.
inline constexpr std::string_view kNotifyAskEventScript =
    "window.dispatchEvent(new Event('corvella:notify-ask'))";

// The success answer {"id":..,"ok":true,"result":{"state":<word>},"v":..}.
std::string notify_ask_answer(std::uint32_t v, std::string_view id, NotifyState state);

}  // namespace corvella::core
