/*
 * Checks bridge "nfc" requests and, for writes, encodes the records as an NDEF message before
 * answering. handle_nfc_request reads the arguments with RecordReader (read_read_args, or
 * read_write_args through read_nfc_records). It then validates each record with check_nfc_record,
 * builds the bytes with build_ndef_message and encode_ndef_record, and checks the size, timeout
 * and message text. Every path ends in an answer string: an invalid-argument error for bad input,
 * and an unsupported-platform error for input that passes. build_ndef_message expects records that
 * check_nfc_record has already normalised (a lowercased MIME type, a serialised URL, a default
 * language).
 */
#include "bridge/nfc_requests.h"

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/json_strict.h"
#include "base/text_rules.h"
#include "url/url.h"

namespace corvella::core {
namespace {

using nlohmann::json;

// Shape messages returned as the answer's text when the read or write arguments cannot be read at
// all.
constexpr std::string_view kReadShape = "read takes { timeoutMs?, message? }";
constexpr std::string_view kWriteWithoutArgs = "write takes { records, timeoutMs?, message? }";
constexpr std::string_view kWriteShape =
    "write takes { records, timeoutMs?, message? } with text, url and mime records";
constexpr std::string_view kNotOnComputers = "NFC is not available on computers";

// Limits: URL length in scalar values, MIME type in bytes, language tag in bytes.
constexpr std::size_t kMaxUrlChars = 2048;
constexpr std::size_t kMaxMimeBytes = 127;
constexpr std::size_t kMaxLanguageTagBytes = 35;

// NDEF type name format values, placed in the low three bits of a record header.
constexpr std::uint8_t kTnfWellKnown = 1;
constexpr std::uint8_t kTnfMediaType = 2;

// The URI record type definition's abbreviations; the index is the identifier code.
constexpr std::array<std::string_view, 36> kUriPrefixes = {"",
                                                           "http://www.",
                                                           "https://www.",
                                                           "http://",
                                                           "https://",
                                                           "tel:",
                                                           "mailto:",
                                                           "ftp://anonymous:anonymous@",
                                                           "ftp://ftp.",
                                                           "ftps://",
                                                           "sftp://",
                                                           "smb://",
                                                           "nfs://",
                                                           "ftp://",
                                                           "dav://",
                                                           "news:",
                                                           "telnet://",
                                                           "imap:",
                                                           "rtsp://",
                                                           "urn:",
                                                           "pop:",
                                                           "sip:",
                                                           "sips:",
                                                           "tftp:",
                                                           "btspp://",
                                                           "btl2cap://",
                                                           "btgoep://",
                                                           "tcpobex://",
                                                           "irdaobex://",
                                                           "file://",
                                                           "urn:epc:id:",
                                                           "urn:epc:tag:",
                                                           "urn:epc:pat:",
                                                           "urn:epc:raw:",
                                                           "urn:epc:",
                                                           "urn:nfc:"};

// Every answer carries the request's v and id so the page can match it to its request.
std::string answer(const PendingRequest& request, BridgeErrorCode code, std::string_view message) {
  return bridge_error_answer(request.v, request.id, code, message);
}

std::string invalid(const PendingRequest& request, std::string_view message) {
  return answer(request, BridgeErrorCode::kInvalidArgument, message);
}

// The members shared by read and write arguments.
struct ReadArgs {
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> message;
};

struct WriteArgs {
  std::vector<NfcRecord> records;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> message;
};

// An unknown member makes finish fail; the caller answers with kReadShape, dropping the field's
// own error text.
std::optional<ReadArgs> read_read_args(const json& value) {
  RecordReader record(value, {"timeoutMs", "message"}, {.unknown_members_fail = true});
  ReadArgs args;
  args.timeout_ms = record.optional("timeoutMs", read_u64);
  args.message = record.optional("message", read_string);
  if (!record.finish()) return std::nullopt;
  return args;
}

Result<NfcRecord, std::string> read_nfc_record(const json& value) {
  // Records are objects tagged by "type"; they have no array form.
  if (!value.is_object()) return err(std::string("expected an object"));
  const auto type = value.find("type");
  // A type that is missing or not a string fails before any per-type reader runs.
  if (type == value.end() || !type->is_string()) return err(std::string("type: missing"));
  const auto& tag = type->get_ref<const std::string&>();
  // Each kind lists "type" among its members so the tag itself does not count as unknown.
  const RecordForm form{.unknown_members_fail = true};
  if (tag == "text") {
    RecordReader record(value, {"type", "text", "lang"}, form);
    auto text = record.string("text");
    // lang may be omitted; check_nfc_record later fills in "en".
    auto lang = record.optional("lang", read_string);
    CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
    return NfcRecord(NfcTextRecord{std::move(*text), std::move(lang)});
  }
  if (tag == "url") {
    RecordReader record(value, {"type", "url"}, form);
    auto url = record.string("url");
    CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
    return NfcRecord(NfcUrlRecord{std::move(*url)});
  }
  if (tag == "mime") {
    RecordReader record(value, {"type", "mime", "dataBase64"}, form);
    auto mime = record.string("mime");
    auto data = record.string("dataBase64");
    CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
    return NfcRecord(NfcMimeRecord{std::move(*mime), std::move(*data)});
  }
  // Any other tag, including one differing only in case, is refused.
  return err(std::string("type: unknown"));
}

Result<std::vector<NfcRecord>, std::string> read_nfc_records(const json& value) {
  if (!value.is_array()) return err(std::string("expected an array"));
  std::vector<NfcRecord> records;
  for (const json& item : value) {
    // The first bad record stops the loop with its error.
    CORVELLA_TRY(record, read_nfc_record(item));
    records.push_back(std::move(record));
  }
  return records;
}

std::optional<WriteArgs> read_write_args(const json& value) {
  RecordReader record(value, {"records", "timeoutMs", "message"}, {.unknown_members_fail = true});
  WriteArgs args;
  // records is required; a missing or malformed list makes finish fail.
  auto records = record.required("records", read_nfc_records);
  args.timeout_ms = record.optional("timeoutMs", read_u64);
  args.message = record.optional("message", read_string);
  if (!record.finish()) return std::nullopt;
  // Dereferenced only after finish succeeded, so records holds a value here.
  args.records = std::move(*records);
  return args;
}

bool is_mime_char(char c) {
  // Upper-case letters do not pass here; check_nfc_record lowercases the type before checking it.
  return is_ascii_lower_alphanumeric(c) ||
         std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

bool is_mime_part(std::string_view part) {
  // An empty part is refused, so "text/" and "/plain" fail.
  if (part.empty()) return false;
  for (char c : part) {
    if (!is_mime_char(c)) return false;
  }
  return true;
}

// The URL rule; the serialisation on success.
std::optional<std::string> check_nfc_url(std::string_view text) {
  const auto scalars = decode_utf8(text);
  // The length counts decoded scalar values; invalid UTF-8 or an empty text fails.
  if (!scalars || scalars->empty() || scalars->size() > kMaxUrlChars) return std::nullopt;
  for (char32_t c : *scalars) {
    // Refuses space and the controls below 0x21, the range 0x7F to 0x9F and any Unicode white
    // space.
    if (c < 0x21 || (c >= 0x7F && c <= 0x9F) || is_white_space(c)) return std::nullopt;
  }
  const auto url = parse_url(text);
  if (!url) return std::nullopt;
  const std::string& scheme = url->scheme();
  if (scheme == "http" || scheme == "https") {
    // http and https need a non-empty host and no username or password.
    if (!url->host() || url->host()->empty()) return std::nullopt;
    if (!url->username().empty() || !url->password().empty()) return std::nullopt;
  } else if (scheme == "tel" || scheme == "mailto") {
    // tel and mailto need something after the colon, so "tel:" alone is refused.
    if (url->pathname().empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The parser's serialisation is returned, so the record keeps the normalised form rather than
  // the page's text.
  return url->href();
}

// Standard alphabet: A-Z give 0-25, a-z 26-51, 0-9 52-61, '+' 62 and '/' 63; the URL-safe '-' and
// '_' give -1.
int base64_value(char c) {
  if (is_ascii_upper(c)) return c - 'A';
  if (is_ascii_lower(c)) return c - 'a' + 26;
  if (is_ascii_digit(c)) return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void append(Bytes& out, std::string_view text) {
  const ByteView bytes = as_bytes(text);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

Result<std::uint64_t, std::string> check_nfc_timeout(std::optional<std::uint64_t> timeout_ms) {
  // An absent timeout takes kNfcDefaultTimeoutMs, which must then pass the same 1000 to 60000
  // range.
  const std::uint64_t value = timeout_ms.value_or(kNfcDefaultTimeoutMs);
  if (value < 1000 || value > 60000) return err(std::string("timeoutMs is 1000 to 60000"));
  return value;
}

Status<std::string> check_nfc_message(std::optional<std::string_view> message) {
  if (!message) return ok();
  const auto scalars = decode_utf8(*message);
  // Invalid UTF-8 or more than kNfcMaxMessageChars scalar values fails.
  bool plain = scalars && scalars->size() <= kNfcMaxMessageChars;
  if (plain) {
    // A single control character anywhere fails the whole message.
    for (char32_t c : *scalars) plain = plain && !is_control_char(c);
  }
  if (!plain) return err(std::string("message is plain text up to 120 characters"));
  return ok();
}

bool is_language_tag(std::string_view text) {
  // The first byte must be a letter; the rest is left to are_language_subtags.
  return !text.empty() && text.size() <= kMaxLanguageTagBytes && is_ascii_alpha(text.front()) &&
         are_language_subtags(text);
}

bool is_mime_type(std::string_view text) {
  if (text.size() > kMaxMimeBytes) return false;
  // The first slash splits type and subtype; a second slash lands in the subtype and fails
  // is_mime_part.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return is_mime_part(text.substr(0, slash)) && is_mime_part(text.substr(slash + 1));
}

std::optional<Bytes> decode_base64_standard(std::string_view text) {
  // The length must be a multiple of four, so unpadded base64 is refused; an empty text passes and
  // decodes to no bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last_group = group + 4 == text.size();
    std::array<int, 4> values{};
    std::size_t padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[group + i];
      if (c == '=') {
        // Padding only in the last two places of the last group, and only at its end.
        if (!last_group || i < 2) return std::nullopt;
        ++padding;
        continue;
      }
      // A data character after '=' fails, for example "QQ=A".
      if (padding > 0) return std::nullopt;
      values[i] = base64_value(c);
      if (values[i] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits; padded places stay 0 from the value-initialised array.
    const std::uint32_t bits = (static_cast<std::uint32_t>(values[0]) << 18) |
                               (static_cast<std::uint32_t>(values[1]) << 12) |
                               (static_cast<std::uint32_t>(values[2]) << 6) |
                               static_cast<std::uint32_t>(values[3]);
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    // One '=' drops the last byte and two drop the last two; "QQ==" gives 0x410000, so the single
    // byte is 0x41.
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

Result<NfcRecord, std::string> check_nfc_record(NfcRecord record) {
  if (auto* text = std::get_if<NfcTextRecord>(&record)) {
    // Empty text is refused; a missing lang becomes "en" in the returned record.
    if (text->text.empty()) return err(std::string("a text record is not empty"));
    if (!text->lang) {
      text->lang = "en";
    } else if (!is_language_tag(*text->lang)) {
      return err(std::string("lang is a language tag such as en or pt-BR"));
    }
    return record;
  }
  if (auto* url = std::get_if<NfcUrlRecord>(&record)) {
    auto serialised = check_nfc_url(url->url);
    if (!serialised) return err(std::string("url is an http, https, tel or mailto address"));
    url->url = std::move(*serialised);
    return record;
  }
  // The remaining case is taken as a MIME record.
  auto& mime = std::get<NfcMimeRecord>(record);
  // Lowercased before the check, and kept lowercased in the returned record.
  mime.mime = ascii_lower(mime.mime);
  if (!is_mime_type(mime.mime)) return err(std::string("mime is a type such as application/json"));
  // The data is only validated here; build_ndef_message decodes it again.
  if (!decode_base64_standard(mime.data_base64)) {
    return err(std::string("dataBase64 is not valid base64"));
  }
  return record;
}

NdefUriPrefix ndef_uri_prefix(std::string_view url) {
  std::size_t best = 0;
  for (std::size_t code = 1; code < kUriPrefixes.size(); ++code) {
    const std::string_view prefix = kUriPrefixes[code];
    if (url.starts_with(prefix) && prefix.size() > kUriPrefixes[best].size()) best = code;
  }
  // Code 0 is the empty prefix, so a URL matching no entry keeps its whole text as the rest.
  return {static_cast<std::uint8_t>(best), url.substr(kUriPrefixes[best].size())};
}

bool encode_ndef_record(Bytes& message, bool first, bool last, std::uint8_t tnf, ByteView type,
                        ByteView payload) {
  // The type length must fit its one-byte field and the payload length its four-byte field;
  // otherwise nothing is appended.
  if (type.size() > 255 || payload.size() > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  // Payloads under 256 bytes use the short form, with a one-byte length.
  const bool short_record = payload.size() < 256;
  // Header bits: TNF in the low three, SR 0x10, ME 0x40 on the last record and MB 0x80 on the
  // first; the ID length flag stays clear, so no ID field is written.
  std::uint8_t header = tnf & 0x07;
  if (short_record) header |= 0x10;
  if (last) header |= 0x40;
  if (first) header |= 0x80;
  message.push_back(header);
  message.push_back(static_cast<std::uint8_t>(type.size()));
  const auto length = static_cast<std::uint32_t>(payload.size());
  if (short_record) {
    message.push_back(static_cast<std::uint8_t>(length));
  } else {
    // The long form writes the length big-endian, so 300 becomes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) {
      message.push_back(static_cast<std::uint8_t>(length >> shift));
    }
  }
  message.insert(message.end(), type.begin(), type.end());
  message.insert(message.end(), payload.begin(), payload.end());
  return true;
}

std::optional<Bytes> build_ndef_message(std::span<const NfcRecord> checked) {
  Bytes message;
  for (std::size_t i = 0; i < checked.size(); ++i) {
    const bool first = i == 0;
    // A single record is both first and last.
    const bool last = i + 1 == checked.size();
    Bytes payload;
    std::uint8_t tnf = kTnfWellKnown;
    std::string_view type;
    if (const auto* text = std::get_if<NfcTextRecord>(&checked[i])) {
      // check_nfc_record sets lang, so the "en" fallback only covers records that did not pass
      // through it.
      const std::string_view lang = text->lang ? std::string_view(*text->lang) : "en";
      type = "T";
      // Status byte: the language's length, UTF-8 flag clear; a checked tag is at most 35 bytes.
      payload.push_back(static_cast<std::uint8_t>(lang.size() & 0x3F));
      append(payload, lang);
      append(payload, text->text);
    } else if (const auto* url = std::get_if<NfcUrlRecord>(&checked[i])) {
      const NdefUriPrefix prefix = ndef_uri_prefix(url->url);
      type = "U";
      // The payload is the prefix code followed by the URL without that prefix.
      payload.push_back(prefix.code);
      append(payload, prefix.rest);
    } else {
      const auto& mime = std::get<NfcMimeRecord>(checked[i]);
      // Decoded again from the checked text; a failure here drops the whole message.
      auto data = decode_base64_standard(mime.data_base64);
      if (!data) return std::nullopt;
      tnf = kTnfMediaType;
      // A MIME record uses its lowercased type as the record type, with TNF 2.
      type = mime.mime;
      payload = std::move(*data);
    }
    if (!encode_ndef_record(message, first, last, tnf, as_bytes(type), payload)) {
      return std::nullopt;
    }
  }
  return message;
}

std::string handle_nfc_request(const PendingRequest& request) {
  if (request.capability_id() != "nfc") {
    // Only "nfc" is handled here; any other capability gets a failed answer.
    return answer(request, BridgeErrorCode::kFailed, "not implemented in this build");
  }
  // Absent and null args both mean defaults for a read.
  const bool absent = !request.args.has_value() || request.args->is_null();

  if (request.method == "read") {
    ReadArgs args;
    if (!absent) {
      auto read = read_read_args(*request.args);
      if (!read) return invalid(request, kReadShape);
      args = std::move(*read);
    }
    // A read checks the timeout, then the message; the first failure is the answer.
    if (auto timeout = check_nfc_timeout(args.timeout_ms); !timeout) {
      return invalid(request, timeout.error());
    }
    if (auto message = check_nfc_message(args.message); !message) {
      return invalid(request, message.error());
    }
    // Valid read arguments still end in the unsupported-platform answer.
    return answer(request, BridgeErrorCode::kUnsupportedPlatform, kNotOnComputers);
  }

  if (request.method == "write") {
    // A null "args" was still given, and is not a write's arguments.
    if (!request.args.has_value()) return invalid(request, kWriteWithoutArgs);
    auto read = read_write_args(*request.args);
    if (!read) return invalid(request, kWriteShape);
    WriteArgs& args = *read;
    // The record count is checked before any record is validated.
    if (args.records.empty() || args.records.size() > kNfcMaxRecords) {
      return invalid(request, "a message has 1 to 8 records");
    }
    std::vector<NfcRecord> checked;
    checked.reserve(args.records.size());
    // Records are checked in order; the first failing one gives the answer its message.
    for (NfcRecord& record : args.records) {
      auto good = check_nfc_record(std::move(record));
      if (!good) return invalid(request, good.error());
      checked.push_back(std::move(good).value());
    }
    const auto message = build_ndef_message(checked);
    // Checked records always encode (types under 128 bytes, payloads bounded by the body size).
    if (!message) return invalid(request, kWriteShape);
    // The size is measured on the encoded message, record headers included.
    if (message->size() > kNdefMaxMessageBytes) {
      return invalid(request, "the message is " + std::to_string(message->size()) +
                                  " bytes; the most is 8192");
    }
    // For a write, the timeout and message are checked only after the records and size, so a bad
    // record is reported first.
    if (auto timeout = check_nfc_timeout(args.timeout_ms); !timeout) {
      return invalid(request, timeout.error());
    }
    if (auto text = check_nfc_message(args.message); !text) {
      return invalid(request, text.error());
    }
    // As with a read, a valid write ends in the unsupported-platform answer.
    return answer(request, BridgeErrorCode::kUnsupportedPlatform, kNotOnComputers);
  }

  // Any method other than read or write.
  return invalid(request, "unknown nfc method");
}

}  // namespace corvella::core
