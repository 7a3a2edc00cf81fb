// The bridge's NFC requests. No computer this shell runs on has a reader, so every valid request
// is answered "NFC is not available on computers"; the arguments are still checked as a reader
// platform would check them, down to the NDEF message a write would put on the tag, so that a
// page learns of its mistakes here first. Pure: no state, no lock, no hardware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/encoding.h"
#include "base/result.h"
#include "bridge/bridge_checks.h"

namespace corvella::core {

// Answers a pending request that no other handler takes: "nfc" requests by the rules below,
// every other capability with failed "not implemented in this build". Never a success answer.
std::string handle_nfc_request(const PendingRequest& request);

inline constexpr std::uint64_t kNfcDefaultTimeoutMs = 30000;
inline constexpr std::size_t kNfcMaxMessageChars = 120;
inline constexpr std::size_t kNfcMaxRecords = 8;
inline constexpr std::size_t kNdefMaxMessageBytes = 8192;

// The timeout in milliseconds (30000 when absent) when it is 1000 to 60000; otherwise the error
// "timeoutMs is 1000 to 60000".
Result<std::uint64_t, std::string> check_nfc_timeout(std::optional<std::uint64_t> timeout_ms);

// Absent, or at most 120 characters none of which is a control character; otherwise the error
// "message is plain text up to 120 characters".
Status<std::string> check_nfc_message(std::optional<std::string_view> message);

// One record of a write, as read and then as checked: a checked text record has its language
// ("en" when none was given), a checked URL record the parsed URL's serialisation, a checked
// MIME record its lower-cased type.
struct NfcTextRecord {
  std::string text;
  std::optional<std::string> lang;
  bool operator==(const NfcTextRecord&) const = default;
};
struct NfcUrlRecord {
  std::string url;
  bool operator==(const NfcUrlRecord&) const = default;
};
struct NfcMimeRecord {
  std::string mime;
  std::string data_base64;
  bool operator==(const NfcMimeRecord&) const = default;
};
using NfcRecord = std::variant<NfcTextRecord, NfcUrlRecord, NfcMimeRecord>;

// The record with its fields normalised, or the message of the first rule it breaks.
Result<NfcRecord, std::string> check_nfc_record(NfcRecord record);

// The URI record's identifier code and the text that follows the abbreviated prefix: the
// longest of the 35 standard prefixes the URL starts with, or code 0 and the whole URL.
struct NdefUriPrefix {
  std::uint8_t code = 0;
  std::string_view rest;
  bool operator==(const NdefUriPrefix&) const = default;
};
NdefUriPrefix ndef_uri_prefix(std::string_view url);

// Appends one record (MB on the first, ME on the last, SR when the payload is under 256 bytes,
// never chunked, no id). False, with nothing appended, for a type of 256 bytes or more or a
// payload beyond 2^32-1 bytes.
bool encode_ndef_record(Bytes& message, bool first, bool last, std::uint8_t tnf, ByteView type,
                        ByteView payload);

// The NDEF message of checked records, in order. Nothing when a record cannot be encoded.
std::optional<Bytes> build_ndef_message(std::span<const NfcRecord> checked);

// Whole-type rule on already lower-cased text: at most 127 bytes, "type/subtype" split at the
// first '/', both parts non-empty and made of a-z, 0-9 and ! # $ & - ^ _ . + only.
bool is_mime_type(std::string_view text);

// Standard alphabet with '=' padding, length a multiple of 4, at most two '=' and only in the
// last group; no white space. Unused bits of a padded group are not checked, so "QR==" decodes
// like "QQ==".
std::optional<Bytes> decode_base64_standard(std::string_view text);

// 1 to 35 bytes of subtags split at '-', each 1 to 8 ASCII letters or digits, the first byte a
// letter.
bool is_language_tag(std::string_view text);

}  // namespace corvella::core
