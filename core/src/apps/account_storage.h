// Per-account storage of app pages. An app page's local storage would otherwise belong to
// whoever uses the device; the shell gives every account its own names in the same storage
// through a script that runs at the start of every document of an app window. Nothing is moved
// or copied between accounts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "apps/app_slug.h"

namespace corvella::core {

// The Cache Storage cache that holds files shared to an app.
inline constexpr std::string_view kShareInboxCache = "corvella-share-inbox";
// The IndexedDB database of the reminders read onto the device, followed by the slug.
inline constexpr std::string_view kRemindersDatabasePrefix = "corvella-reminders:";

// The per-app storage key of an account: the lower-case hexadecimal SHA-256 digest (64
// characters) of "corvella-app-account:" + account id + ":" + slug. The account id is the one
// parse_account_id accepted.
std::string app_account_storage_key(std::string_view account_id, const AppSlug& slug);

// What a new app window is told about the app account.
struct WindowAccount {
  enum class State : std::uint8_t {
    kUnreadable,  // never learnt, or its lock is poisoned: no account script, no "account"
    kSignedOut,   // nobody signed in: the script runs with null, "account" is null
    kSignedIn,    // the script and "account" carry the storage key
  };

  State state = State::kUnreadable;
  std::string storage_key;  // only for kSignedIn

  static WindowAccount unreadable() { return {}; }
  static WindowAccount signed_out() { return {.state = State::kSignedOut, .storage_key = {}}; }
  static WindowAccount signed_in(std::string_view account_id, const AppSlug& slug) {
    return {.state = State::kSignedIn, .storage_key = app_account_storage_key(account_id, slug)};
  }

  bool operator==(const WindowAccount&) const = default;
};

// The account script of a new app window, or the empty text when the account is unreadable.
// Every value is put into the script as a JavaScript literal: the key as a JSON string (or null),
// the share cache's name and the slug as JSON strings.
std::string app_account_script(const WindowAccount& account, const AppSlug& slug);

// The script before it is filled in: it holds each of "__ACCOUNT__", "__SHARE_CACHE__" and
// "__SLUG__" where a JavaScript literal belongs.
std::string_view account_script_template();

}  // namespace corvella::core
