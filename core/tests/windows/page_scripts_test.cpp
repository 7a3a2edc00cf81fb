/*
 * Pins the exact text of the page scripts the shell builds. It covers the handshake JSON for given
 * versions, platforms, store channels, device capabilities and account states, how the handshake
 * script embeds that JSON, and the bridge endpoint per platform. It also covers the order in which
 * the account, handshake and channel scripts join into one start script. Last, it checks the
 * string-literal escaping and template filling these scripts rely on.
 */
#include "windows/page_scripts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "base/script_text.h"

namespace corvella::core {
namespace {

using json = nlohmann::json;

constexpr ShellVersion kV034{0, 3, 4};

// Dereferences without a check, so it is called only with valid slugs.
AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

// Fixes version 0.3.4, Linux and the direct store, so each test varies only the device list and
// the account.
std::string linux_handshake(const std::vector<std::string>& device, const WindowAccount& account) {
  return shell_handshake_json(kV034, ShellPlatform::kLinux, StoreChannel::kDirect, device, account);
}

TEST(PageScriptsTest, HandshakeOnLinuxWithTheBuiltInVersion) {
  std::string expected =
      "{\"version\":\"0.3.4\",\"protocol\":1,\"platform\":\"linux\",\"store\":\"direct\","
      "\"capabilities\":{";
  // At 0.3.4 the capabilities are exactly these, in this order, each at version 1. The comparison
  // is byte for byte, so key order and spacing matter.
  const char* const unsupported[] = {"activity",
                                     "ai.describeImage",
                                     "ai.detectLanguage",
                                     "ai.ocr",
                                     "ai.prompt",
                                     "ai.proofread",
                                     "ai.rewrite",
                                     "ai.summarize",
                                     "ai.transcribe",
                                     "ai.translate",
                                     "barometer",
                                     "bluetooth.classic",
                                     "contacts",
                                     "contacts.read",
                                     "depthCapture",
                                     "fileSystemAccess",
                                     "haptics",
                                     "health",
                                     "location.session",
                                     "nfc",
                                     "notify.ask",
                                     "proximity",
                                     "share",
                                     "speechRecognition",
                                     "uwb"};
  bool first = true;
  for (const char* id : unsupported) {
    if (!first) expected += ',';
    first = false;
    // Only notify.ask is ready, because the device list passed below declares it; every other
    // entry is unsupported on Linux.
    const std::string state = std::string(id) == "notify.ask" ? "ready" : "unsupported_platform";
    expected += "\"" + std::string(id) + "\":{\"version\":1,\"state\":\"" + state + "\"}";
  }
  // A signed-out window still carries the account key, with null as its value.
  expected += "},\"account\":null}";
  EXPECT_EQ(linux_handshake({"device:notify.ask"}, WindowAccount::signed_out()), expected);
}

TEST(PageScriptsTest, HandshakeStatesAndAccount) {
  // An unreadable account drops the account key entirely, unlike signed out, which writes null.
  // With nothing declared, notify.ask is disabled rather than ready.
  const json undeclared = json::parse(linux_handshake({}, WindowAccount::unreadable()));
  EXPECT_EQ(undeclared["capabilities"]["notify.ask"],
            (json{{"state", "disabled"}, {"version", 1}}));
  EXPECT_FALSE(undeclared["capabilities"].contains("camera"));
  EXPECT_FALSE(undeclared["capabilities"].contains("location"));
  EXPECT_FALSE(undeclared["capabilities"].contains("appWindow"));  // tier C
  EXPECT_FALSE(undeclared.contains("account"));

  const WindowAccount signed_in = WindowAccount::signed_in("alice_1", slug("notes"));
  const json with_key = json::parse(linux_handshake({}, signed_in));
  // A signed-in account carries its storage key as the value.
  EXPECT_EQ(with_key["account"], signed_in.storage_key);

  // From 1.0.0 on the web-provided and native records are listed too.
  const json later = json::parse(shell_handshake_json(
      {1, 0, 0}, ShellPlatform::kLinux, StoreChannel::kPlay, {}, WindowAccount::unreadable()));
  EXPECT_EQ(later["store"], "play");
  EXPECT_EQ(later["capabilities"]["camera"]["state"], "needs_permission");
  EXPECT_EQ(later["capabilities"]["clipboard"]["state"], "ready");
  EXPECT_EQ(later["capabilities"]["badge"]["state"], "disabled");
  EXPECT_EQ(later["capabilities"]["share"]["state"], "unsupported_platform");

  const json windows = json::parse(shell_handshake_json(
      kV034, ShellPlatform::kWindows, StoreChannel::kDirect, {}, WindowAccount::unreadable()));
  EXPECT_EQ(windows["platform"], "windows");
}

TEST(PageScriptsTest, HandshakeScriptCarriesTheTextAsAStringLiteral) {
  // The text tries to close the string and call alert, and adds U+2028 and a closing script tag.
  // Older JavaScript reads U+2028 as a line break inside a string.
  const std::string hostile = "{\"a\":\"\\\"));alert(1);//\"}\u2028</script>";
  const std::string script = shell_handshake_script(hostile);
  EXPECT_NE(script.find("JSON.parse(" + script_string_literal(hostile) + ")"), std::string::npos);
  // The raw quote-and-call sequence must not appear; only its escaped form may.
  EXPECT_EQ(script.find("alert(1);//\"}"), std::string::npos);
  EXPECT_EQ(script.find("\u2028"), std::string::npos);
  EXPECT_NE(script.find("\"__CORVELLA_SHELL__\""), std::string::npos);
}

TEST(PageScriptsTest, ChannelScriptEndpoint) {
  EXPECT_EQ(bridge_endpoint_url(ShellPlatform::kLinux), "corvella-bridge://localhost/");
  EXPECT_EQ(bridge_endpoint_url(ShellPlatform::kWindows), "http://corvella-bridge.localhost/");
  const std::string linux_script = bridge_channel_script(ShellPlatform::kLinux);
  EXPECT_NE(linux_script.find("var endpoint = \"corvella-bridge://localhost/\";"),
            std::string::npos);
  // The endpoint placeholder must be fully replaced.
  EXPECT_EQ(linux_script.find("__ENDPOINT__"), std::string::npos);
  EXPECT_NE(
      bridge_channel_script(ShellPlatform::kWindows).find("\"http://corvella-bridge.localhost/\""),
      std::string::npos);
}

TEST(PageScriptsTest, DocumentStartScriptJoinsThreeParts) {
  EXPECT_EQ(join_document_start_script("A", "H", "C"), "A\nH\nC");
  // Parts are joined with newlines even when one is empty.
  EXPECT_EQ(join_document_start_script("", "H", "C"), "\nH\nC");

  const AppSlug notes = slug("notes");
  const WindowAccount account = WindowAccount::signed_in("alice_1", notes);
  const std::vector<std::string> device = {"device:notify.ask"};
  const std::string handshake =
      shell_handshake_json(kV034, ShellPlatform::kLinux, StoreChannel::kDirect, device, account);
  EXPECT_EQ(app_window_start_script(kV034, ShellPlatform::kLinux, StoreChannel::kDirect, notes,
                                    device, account),
            app_account_script(account, notes) + "\n" + shell_handshake_script(handshake) + "\n" +
                bridge_channel_script(ShellPlatform::kLinux));
  // Begins with the join's newline, which shows the account part is empty for an unreadable
  // account.
  EXPECT_TRUE(app_window_start_script(kV034, ShellPlatform::kLinux, StoreChannel::kDirect, notes,
                                      device, WindowAccount::unreadable())
                  .starts_with("\n(function () {"));
}

TEST(ScriptTextTest, StringLiteralsAndTemplates) {
  // Quotes, backslashes and newlines get backslash escapes.
  EXPECT_EQ(script_string_literal("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  // Characters outside ASCII come out as four-digit escapes, so the literal stays ASCII.
  EXPECT_EQ(script_string_literal("\u2028\u00e9"), "\"\\u2028\\u00e9\"");
  // An invalid UTF-8 byte becomes the replacement character U+FFFD.
  EXPECT_EQ(script_string_literal("bad\xff"), "\"bad\\ufffd\"");
  // Placeholders are filled in one pass. _B_'s value _A_ is not filled again, while _A_ is
  // replaced at each of its occurrences.
  EXPECT_EQ(fill_script_template("x=_A_;y=_B_;z=_A_", {{"_A_", "1"}, {"_B_", "_A_"}}),
            "x=1;y=_A_;z=1");
  EXPECT_EQ(fill_script_template("", {{"_A_", "1"}}), "");
}

}  // namespace
}  // namespace corvella::core
