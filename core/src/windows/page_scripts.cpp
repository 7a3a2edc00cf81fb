/*
 * Builds the script an app window's page runs at document start, made of three parts joined in
 * order: the account script, a handshake script that defines a frozen `__CORVELLA_SHELL__` on
 * window, and a channel script that defines a frozen `__CORVELLA_BRIDGE__` on globalThis.
 * app_window_start_script drives the path: shell_handshake_json lists the registry's capabilities
 * with their states, shell_handshake_script wraps that JSON, and bridge_channel_script fills in
 * the platform's endpoint. The channel posts strings to that endpoint by fetch and hands each
 * non-empty 200 answer to every listener.
 */
#include "windows/page_scripts.h"

#include <map>

#include "apps/capability_registry.h"
#include "base/json_strict.h"
#include "base/script_text.h"

namespace corvella::core {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kEndpoint = "corvella-bridge://localhost/";
// bridge_endpoint_url picks this endpoint only for kWindows; every other platform posts to
// kEndpoint.
constexpr std::string_view kWindowsEndpoint = "http://corvella-bridge.localhost/";

// The page receives the handshake as a string and parses it itself; the freezing walks
// non-enumerable names too, so nothing inside can be changed.
constexpr std::string_view kHandshakeScriptStart = R"js((function () {
  try {
    var f = function (o) {
      var names = Object.getOwnPropertyNames(o);
      for (var i = 0; i < names.length; i++) {
        var v = o[names[i]];
        if (v && typeof v === "object") f(v);
      }
      return Object.freeze(o);
    };
    Object.defineProperty(window, "__CORVELLA_SHELL__", {
      value: f(JSON.parse()js";
// The handshake's string literal goes between the two halves: the start ends inside "JSON.parse("
// and this half closes that call and the property descriptor. A throw, such as from a name already
// defined as non-configurable, is swallowed.
constexpr std::string_view kHandshakeScriptEnd = R"js()),
      writable: false,
      configurable: false,
      enumerable: true
    });
  } catch (e) {}
})();)js";

// Every answer goes to every listener; matching an answer to its request by id is the page's
// business. Only the two TypeErrors below ever reach the page's code.
constexpr std::string_view kChannelScript = R"js((function () {
  "use strict";
  var endpoint = __ENDPOINT__;
  var listeners = [];
  var deliver = function (text) {
    var current = listeners.slice();
    for (var i = 0; i < current.length; i++) {
      try {
        current[i](text);
      } catch (e) {}
    }
  };
  var channel = Object.freeze({
    post: function (message) {
      if (typeof message !== "string") throw new TypeError("the bridge carries strings");
      try {
        fetch(endpoint, {
          method: "POST",
          mode: "cors",
          credentials: "omit",
          cache: "no-store",
          referrerPolicy: "no-referrer",
          headers: { "content-type": "text/plain;charset=UTF-8" },
          body: message
        }).then(function (response) {
          return response.status === 200 ? response.text() : "";
        }).then(function (text) {
          if (text) deliver(text);
        }).catch(function () {});
      } catch (e) {}
    },
    listen: function (callback) {
      if (typeof callback !== "function") throw new TypeError("listen takes a function");
      listeners.push(callback);
      return function () {
        var at = listeners.indexOf(callback);
        if (at >= 0) listeners.splice(at, 1);
      };
    }
  });
  try {
    Object.defineProperty(globalThis, "__CORVELLA_BRIDGE__", {
      value: channel,
      writable: false,
      configurable: false,
      enumerable: false
    });
  } catch (e) {}
})();)js";

// The state a listed capability has for this app; nothing when this version is too old to
// speak of it.
std::optional<CapabilityState> handshake_state(const CapabilitySpec& spec,
                                               const ShellVersion& version, ShellPlatform platform,
                                               const AvailabilityMap& availability) {
  const PlatformEntry entry = platform_entry(spec, platform);
  // A capability the platform does not provide stays listed, marked unsupported; only a version
  // older than its "since" drops it.
  if (!is_provided(entry.mode)) return CapabilityState::kUnsupportedPlatform;
  // A "since" that does not parse keeps the capability listed: the registry is the shell's own.
  if (const auto since = platform_since(entry); since && version < *since) return std::nullopt;
  // A state taken from the device entries wins over the defaults below.
  if (const auto known = availability.find(spec.id); known != availability.end()) {
    return known->second;
  }
  // Without a known state, a native capability counts as disabled; any other one is ready when it
  // needs no permissions and needs permission otherwise.
  if (entry.mode == PlatformMode::kNative) return CapabilityState::kDisabled;
  return spec.permissions.empty() ? CapabilityState::kReady : CapabilityState::kNeedsPermission;
}

}  // namespace

std::string_view bridge_endpoint_url(ShellPlatform platform) {
  return platform == ShellPlatform::kWindows ? kWindowsEndpoint : kEndpoint;
}

std::string shell_handshake_json(const ShellVersion& version, ShellPlatform platform,
                                 StoreChannel store, std::span<const std::string> device_entries,
                                 const WindowAccount& account) {
  const AvailabilityMap availability = capability_availability(device_entries);
  // The map sorts the listed capabilities by id, so the JSON order does not follow the registry's
  // order; emplace keeps the first spec of a repeated id.
  std::map<std::string_view, ordered_json> listed;
  for (const CapabilitySpec& spec : capability_registry()) {
    // Specs that are not declarable, and tier C specs, never appear in the handshake.
    if (!spec.declarable || spec.tier == CapabilityTier::kC) continue;
    const auto state = handshake_state(spec, version, platform, availability);
    if (!state) continue;
    ordered_json item = ordered_json::object();
    item["version"] = spec.version;
    item["state"] = std::string(capability_state_word(*state));
    listed.emplace(spec.id, std::move(item));
  }
  ordered_json capabilities = ordered_json::object();
  for (auto& [id, item] : listed) capabilities[std::string(id)] = std::move(item);

  ordered_json handshake = ordered_json::object();
  handshake["version"] = format_shell_version(version);
  handshake["protocol"] = kHandshakeProtocol;
  handshake["platform"] = std::string(shell_platform_word(platform));
  handshake["store"] = std::string(store_channel_word(store));
  handshake["capabilities"] = std::move(capabilities);
  // The three states give three shapes: unreadable omits "account", signed out writes null, and
  // signed in writes the storage key.
  switch (account.state) {
    case WindowAccount::State::kUnreadable:
      break;
    case WindowAccount::State::kSignedOut:
      handshake["account"] = nullptr;
      break;
    case WindowAccount::State::kSignedIn:
      handshake["account"] = account.storage_key;
      break;
  }
  return write_json_compact(handshake);
}

std::string shell_handshake_script(std::string_view handshake_json) {
  std::string script(kHandshakeScriptStart);
  // The JSON becomes a script string literal, which the page then parses itself with JSON.parse.
  script += script_string_literal(handshake_json);
  script += kHandshakeScriptEnd;
  return script;
}

std::string bridge_channel_script(ShellPlatform platform) {
  // The endpoint is quoted as a script string before it replaces `__ENDPOINT__`, so the template
  // receives a complete literal.
  const std::string endpoint = script_string_literal(bridge_endpoint_url(platform));
  return fill_script_template(kChannelScript, {{"__ENDPOINT__", endpoint}});
}

std::string join_document_start_script(std::string_view account_script,
                                       std::string_view handshake_script,
                                       std::string_view channel_script) {
  std::string script;
  // The extra 2 bytes are for the two newlines that separate the three scripts.
  script.reserve(account_script.size() + handshake_script.size() + channel_script.size() + 2);
  // The account script runs first, then the handshake, then the channel, all in one document-start
  // script.
  script += account_script;
  script += '\n';
  script += handshake_script;
  script += '\n';
  script += channel_script;
  return script;
}

std::string app_window_start_script(const ShellVersion& version, ShellPlatform platform,
                                    StoreChannel store, const AppSlug& slug,
                                    std::span<const std::string> device_entries,
                                    const WindowAccount& account) {
  // The handshake JSON is built from the same device entries and account that app_account_script
  // receives below.
  const std::string handshake =
      shell_handshake_json(version, platform, store, device_entries, account);
  return join_document_start_script(app_account_script(account, slug),
                                    shell_handshake_script(handshake),
                                    bridge_channel_script(platform));
}

}  // namespace corvella::core
