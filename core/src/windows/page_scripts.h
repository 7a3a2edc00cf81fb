// The scripts a new app window runs at document start, in its main frame only: the account
// script, the handshake that defines __CORVELLA_SHELL__ and the bridge channel that defines
// __CORVELLA_BRIDGE__. Launcher and tool windows get none of them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "apps/account_storage.h"
#include "apps/app_slug.h"
#include "shell/host_config_types.h"
#include "shell/shell_version.h"

namespace corvella::core {

// The bridge protocol the handshake announces.
inline constexpr int kHandshakeProtocol = 1;

// Where the channel posts: "corvella-bridge://localhost/", or on windows
// "http://corvella-bridge.localhost/".
std::string_view bridge_endpoint_url(ShellPlatform platform);

// The handshake object as compact JSON, members in this order: "version" (the version text),
// "protocol" (1), "platform", "store", "capabilities" (one {"version","state"} per declarable
// capability outside tier C that this version can speak of, keyed by id in byte order), and
// "account" (the storage key, null when nobody is signed in, left out when the account is
// unreadable). The caller checks beforehand that the version's text parses back.
std::string shell_handshake_json(const ShellVersion& version, ShellPlatform platform,
                                 StoreChannel store, std::span<const std::string> device_entries,
                                 const WindowAccount& account);

// Defines window.__CORVELLA_SHELL__: the handshake text, passed as a string literal and parsed
// by the page (never run as code), deep-frozen, not writable, not configurable, enumerable. Any
// error leaves the global undefined.
std::string shell_handshake_script(std::string_view handshake_json);

// Defines globalThis.__CORVELLA_BRIDGE__, a frozen object with post(text) and listen(callback)
// that carries request texts to the endpoint and answer texts to every listener.
std::string bridge_channel_script(ShellPlatform platform);

// The one document-start script: the three joined by a line feed each. An unreadable account
// gives an empty account script, so the result then begins with a line feed.
std::string join_document_start_script(std::string_view account_script,
                                       std::string_view handshake_script,
                                       std::string_view channel_script);

// Everything a new app window runs at document start, built from its parts above.
std::string app_window_start_script(const ShellVersion& version, ShellPlatform platform,
                                    StoreChannel store, const AppSlug& slug,
                                    std::span<const std::string> device_entries,
                                    const WindowAccount& account);

}  // namespace corvella::core
