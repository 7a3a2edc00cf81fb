#include "shell/launcher_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvella::core {
namespace {

// Key lines of Minisign public keys ("Ed", an 8-byte key id of the digit repeated, 32 bytes).
constexpr const char* kKey1 = "RWQBAQEBAQEBAQcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUm";
constexpr const char* kKey2 = "RWQCAgICAgICAg4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywt";
constexpr const char* kKey3 = "RWQDAwMDAwMDAxUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM0";
// SHA-256 of kKey1 alone, and of kKey1 + "," + kKey2 (the sorted texts joined by ",").
constexpr const char* kOneKey = "ec32962ec1893f3ddb6c3db8a7f6897a34b29b592f94a77e8dc41f8537c03c50";
constexpr const char* kTwoKeys = "5279ab74f98683765a942a90f9578ce559f0581c30e7a9a780235df7e1568e59";
// Not keys: the other signature algorithm's name, a key one byte short, not Base64.
constexpr const char* kWrongAlgorithm = "RUQEBAQEBAQEBAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
constexpr const char* kShort = "RWQFBQUFBQUFBQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

struct KeyListCase {
  std::string text;
  std::vector<std::uint8_t> key_ids;  // first byte of each key id, in the order read
  std::string fingerprint;
};

void PrintTo(const KeyListCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class LauncherKeyList : public testing::TestWithParam<KeyListCase> {};

TEST_P(LauncherKeyList, YieldsOneOrTwoSortedKeysWithTheirFingerprintOrNone) {
  const KeyListCase& c = GetParam();
  TrustedKeys read = read_launcher_key_list(c.text);
  std::vector<std::uint8_t> ids;
  for (const auto& key : read.keys) ids.push_back(key.key_id[0]);
  EXPECT_EQ(ids, c.key_ids);
  EXPECT_EQ(read.fingerprint, c.fingerprint);
}

std::string join(std::initializer_list<const char*> pieces, const char* separator) {
  std::string text;
  for (const char* piece : pieces) text += (text.empty() ? "" : separator) + std::string(piece);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LauncherKeyList,
    testing::Values(
        KeyListCase{"", {}, ""}, KeyListCase{" ,\n, ", {}, ""}, KeyListCase{kKey1, {1}, kOneKey},
        KeyListCase{join({kKey1, kKey1, kKey1}, ","), {1}, kOneKey},
        // Order, separators, white space and repeats do not change the set or its fingerprint.
        KeyListCase{join({kKey1, kKey2}, ","), {1, 2}, kTwoKeys},
        KeyListCase{join({kKey2, kKey1}, " "), {1, 2}, kTwoKeys},
        KeyListCase{join({kKey2, kKey1, kKey2}, "\n"), {1, 2}, kTwoKeys},
        KeyListCase{"\t" + join({kKey2, kKey1}, " \t,\n ") + "\n", {1, 2}, kTwoKeys},
        // Three keys are too many, and one piece that is no key spoils the whole list.
        KeyListCase{join({kKey1, kKey2, kKey3}, ","), {}, ""},
        KeyListCase{join({kKey3, kKey1, kKey2, kKey1}, ","), {}, ""},
        KeyListCase{join({kKey1, kWrongAlgorithm}, ","), {}, ""},
        KeyListCase{join({kKey1, kShort}, ","), {}, ""},
        KeyListCase{join({kKey1, "not-base64!"}, ","), {}, ""},
        KeyListCase{join({kKey1, kKey2}, ";"), {}, ""}));

}  // namespace
}  // namespace corvella::core
