#include "bridge/nfc_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvella::core {
namespace {

using nlohmann::json;

PendingRequest nfc(std::string_view method, std::optional<json> args,
                   std::string_view capability = "nfc") {
  return PendingRequest{.id = "n1",
                        .slug = *parse_app_slug("lunch"),
                        .method = std::string(method),
                        .args = std::move(args),
                        .capability = find_capability(capability),
                        .v = 1,
                        .needs_activation = true};
}

std::string error_text(std::string_view code, std::string_view message) {
  return json{
      {"error", {{"code", code}, {"message", message}}}, {"id", "n1"}, {"ok", false}, {"v", 1}}
      .dump();
}

constexpr std::string_view kValid = "NFC is not available on computers";

// The message of an invalid_argument answer, or "valid" for the final unsupported_platform one.
std::string verdict(const std::string& answer) {
  const json parsed = json::parse(answer);
  const std::string message = parsed["error"]["message"];
  if (message == kValid) {
    EXPECT_EQ(parsed["error"]["code"], "unsupported_platform");
    return "valid";
  }
  EXPECT_EQ(parsed["error"]["code"], "invalid_argument") << message;
  return message;
}

json text_record(std::string_view text) { return {{"type", "text"}, {"text", text}}; }
json write_of(json records) { return {{"records", std::move(records)}}; }

TEST(NfcRequestsTest, OtherCapabilitiesAndMethodsAreRefused) {
  EXPECT_EQ(handle_nfc_request(nfc("print", std::nullopt, "print")),
            error_text("failed", "not implemented in this build"));
  EXPECT_EQ(handle_nfc_request(nfc("scan", std::nullopt)),
            error_text("invalid_argument", "unknown nfc method"));
  EXPECT_EQ(handle_nfc_request(nfc("read", std::nullopt)),
            error_text("unsupported_platform", "NFC is not available on computers"));
}

TEST(NfcRequestsTest, ReadArguments) {
  const std::string shape = "read takes { timeoutMs?, message? }";
  const std::string timeout = "timeoutMs is 1000 to 60000";
  const std::string message = "message is plain text up to 120 characters";
  std::string letters;
  for (int i = 0; i < 120; ++i) letters += "\u00e9";
  const std::pair<std::optional<json>, std::string> cases[] = {
      {std::nullopt, "valid"},
      {json(nullptr), "valid"},
      {json::object(), "valid"},
      {json{{"timeoutMs", nullptr}, {"message", nullptr}}, "valid"},
      {json{{"timeoutMs", 1000}}, "valid"},
      {json{{"timeoutMs", 60000}}, "valid"},
      {json::parse("[5000, \"Hold near\"]"), "valid"},
      {json{{"timeoutMs", 999}}, timeout},
      {json{{"timeoutMs", 60001}}, timeout},
      {json{{"timeoutMs", 0}}, timeout},
      {json{{"timeoutMs", 30000.5}}, shape},
      {json{{"timeoutMs", -1}}, shape},
      {json{{"timeoutMs", "30000"}}, shape},
      {json{{"records", json::array()}}, shape},
      {json::parse("[5000]"), shape},
      {json::parse("[5000, null, null]"), shape},
      {json("read"), shape},
      {json{{"message", std::string(120, 'm')}}, "valid"},
      {json{{"message", letters}}, "valid"},
      {json{{"message", std::string(121, 'm')}}, message},
      {json{{"message", "two\nlines"}}, message},
      {json{{"message", "c1 \u0085"}}, message},
      {json{{"message", 5}}, shape},
      // A bad timeout is reported before a bad message.
      {json{{"timeoutMs", 1}, {"message", "a\tb"}}, timeout},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args ? args->dump() : "absent");
    EXPECT_EQ(verdict(handle_nfc_request(nfc("read", args))), expected);
  }
}

TEST(NfcRequestsTest, WriteArgumentsAndRecords) {
  const std::string shape =
      "write takes { records, timeoutMs?, message? } with text, url and mime records";
  const std::string count = "a message has 1 to 8 records";
  const std::string lang = "lang is a language tag such as en or pt-BR";
  const std::string url = "url is an http, https, tel or mailto address";
  const std::string mime = "mime is a type such as application/json";
  const std::string base64 = "dataBase64 is not valid base64";
  const auto lang_record = [](json value) {
    return write_of({{{"type", "text"}, {"text", "hi"}, {"lang", std::move(value)}}});
  };
  const auto url_record = [](std::string text) {
    return write_of({{{"type", "url"}, {"url", std::move(text)}}});
  };
  const auto mime_record = [](std::string type, std::string data = "") {
    return write_of(
        {{{"type", "mime"}, {"mime", std::move(type)}, {"dataBase64", std::move(data)}}});
  };
  const std::pair<std::optional<json>, std::string> cases[] = {
      {std::nullopt, "write takes { records, timeoutMs?, message? }"},
      {json(nullptr), shape},
      {json::object(), shape},
      {write_of(json::array({text_record("hi")})), "valid"},
      {json::parse(R"([[{"type":"text","text":"hi"}], 2000, "Tap"])"), "valid"},
      {json::parse(R"([[{"type":"text","text":"hi"}], 2000])"), shape},
      {write_of(json::array()), count},
      {write_of(json(std::vector<json>(8, text_record("x")))), "valid"},
      {write_of(json(std::vector<json>(9, text_record("x")))), count},
      {write_of({{{"text", "hi"}}}), shape},
      {write_of({{{"type", "smartposter"}, {"text", "hi"}}}), shape},
      {write_of({{{"type", "text"}, {"text", "hi"}, {"url", "x"}}}), shape},
      {write_of({{{"type", "url"}}}), shape},
      {write_of(json::parse(R"([["text","hi"]])")), shape},
      {json{{"records", {text_record("hi")}}, {"timeoutMs", -5}}, shape},
      {json{{"records", {text_record("hi")}}, {"extra", 1}}, shape},
      {write_of({text_record("")}), "a text record is not empty"},
      {lang_record("pt-BR"), "valid"},
      {lang_record("x-klingon"), "valid"},
      {lang_record("e1"), "valid"},
      {lang_record(nullptr), "valid"},
      {lang_record("en-"), lang},
      {lang_record("-en"), lang},
      {lang_record("1en"), lang},
      {lang_record("en-abcdefghi"), lang},
      {lang_record("en_US"), lang},
      {lang_record(""), lang},
      {lang_record("a-" + std::string(8, 'b') + "-" + std::string(8, 'c') + "-" +
                   std::string(8, 'd') + "-" + std::string(6, 'e')),
       "valid"},  // 35 bytes
      {lang_record("a-" + std::string(8, 'b') + "-" + std::string(8, 'c') + "-" +
                   std::string(8, 'd') + "-" + std::string(7, 'e')),
       lang},  // 36 bytes
      {url_record("HTTPS://EXAMPLE.COM"), "valid"},
      {url_record("https://user@example.com/"), url},
      {url_record("https://:pw@example.com/"), url},
      {url_record("tel:"), url},
      {url_record("tel:+15551234"), "valid"},
      {url_record("mailto:a@example.com"), "valid"},
      {url_record("ftp://example.com/"), url},
      {url_record("https://example.com/a b"), url},
      {url_record("https://example.com/a\u00a0b"), url},
      {url_record("https://example.com/\u0085"), url},
      {url_record(""), url},
      {url_record("example.com"), url},
      {url_record("https://example.com/" + std::string(2028, 'p')), "valid"},  // 2048
      {url_record("https://example.com/" + std::string(2029, 'p')), url},
      {mime_record("Text/Plain"), "valid"},
      {mime_record("application/vnd.a+json"), "valid"},
      {mime_record("text"), mime},
      {mime_record("/plain"), mime},
      {mime_record("text/"), mime},
      {mime_record("text/plain/x"), mime},
      {mime_record("text/pl ain"), mime},
      {mime_record("a/" + std::string(125, 'b')), "valid"},  // 127 bytes
      {mime_record("a/" + std::string(126, 'b')), mime},
      {mime_record("text/plain", "QQ=="), "valid"},
      {mime_record("text/plain", "QR=="), "valid"},
      {mime_record("text/plain", "QUI="), "valid"},
      {mime_record("text/plain", "QUJD"), "valid"},
      {mime_record("text/plain", "QUJ"), base64},
      {mime_record("text/plain", "Q==="), base64},
      {mime_record("text/plain", "QQ==QUJD"), base64},
      {mime_record("text/plain", "QQ=A"), base64},
      {mime_record("text/plain", "QUJD\n"), base64},
      {mime_record("text/plain", "QU-_"), base64},
      // A bad mime type is reported before bad data.
      {mime_record("text", "!"), mime},
      // The first bad record wins, then the timeout, then the message.
      {write_of({text_record("ok"), text_record(""), {{"type", "url"}, {"url", "ftp://x"}}}),
       "a text record is not empty"},
      {json{{"records", {text_record("")}}, {"timeoutMs", 1}}, "a text record is not empty"},
      {json{{"records", {text_record("ok")}}, {"timeoutMs", 1}, {"message", "a\nb"}},
       "timeoutMs is 1000 to 60000"},
      {json{{"records", {text_record("ok")}}, {"message", "a\nb"}},
       "message is plain text up to 120 characters"},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args ? args->dump() : "absent");
    EXPECT_EQ(verdict(handle_nfc_request(nfc("write", args))), expected);
  }
}

TEST(NfcRequestsTest, TheWholeMessageMayHave8192Bytes) {
  const auto message_of = [](std::size_t first, std::size_t others) {
    json records = json::array();
    for (int i = 0; i < 8; ++i) {
      records.push_back({{"type", "mime"},
                         {"mime", "a/b"},
                         {"dataBase64", base64_encode(std::string(i == 0 ? first : others, 'x'))}});
    }
    return write_of(records);
  };
  // Each record: 1 header + 1 type length + 4 payload length + 3 type bytes.
  EXPECT_EQ(verdict(handle_nfc_request(nfc("write", message_of(8192 - 72 - 7 * 1014, 1014)))),
            "valid");
  EXPECT_EQ(verdict(handle_nfc_request(nfc("write", message_of(8193 - 72 - 7 * 1014, 1014)))),
            "the message is 8193 bytes; the most is 8192");
  // The size is judged before the timeout.
  json too_big = message_of(8193 - 72 - 7 * 1014, 1014);
  too_big["timeoutMs"] = 1;
  EXPECT_EQ(verdict(handle_nfc_request(nfc("write", too_big))),
            "the message is 8193 bytes; the most is 8192");
}

TEST(NfcRequestsTest, CheckedRecordsAreNormalised) {
  EXPECT_EQ(check_nfc_record(NfcTextRecord{"hi", std::nullopt}).value(),
            NfcRecord(NfcTextRecord{"hi", "en"}));
  EXPECT_EQ(check_nfc_record(NfcUrlRecord{"HTTPS://Example.COM"}).value(),
            NfcRecord(NfcUrlRecord{"https://example.com/"}));
  EXPECT_EQ(check_nfc_record(NfcMimeRecord{"Text/Plain", "QQ=="}).value(),
            NfcRecord(NfcMimeRecord{"text/plain", "QQ=="}));
}

TEST(NfcRequestsTest, UriPrefixesAreAbbreviatedByTheLongestMatch) {
  const std::pair<std::string_view, NdefUriPrefix> cases[] = {
      {"https://www.example.com/", {0x02, "example.com/"}},
      {"https://example.com/", {0x04, "example.com/"}},
      {"http://www.example.com/", {0x01, "example.com/"}},
      {"http://example.com/", {0x03, "example.com/"}},
      {"tel:+15551234", {0x05, "+15551234"}},
      {"mailto:a@example.com", {0x06, "a@example.com"}},
      {"ftp://anonymous:anonymous@host/", {0x07, "host/"}},
      {"ftp://ftp.host/", {0x08, "host/"}},
      {"ftp://host/", {0x0D, "host/"}},
      {"urn:epc:id:x", {0x1E, "x"}},
      {"urn:epc:x", {0x22, "x"}},
      {"urn:nfc:x", {0x23, "x"}},
      {"urn:x", {0x13, "x"}},
      {"corvella://open/lunch", {0x00, "corvella://open/lunch"}},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(ndef_uri_prefix(url), expected);
  }
}

TEST(NfcRequestsTest, RecordsAreEncodedShortUntil256PayloadBytes) {
  Bytes message;
  const Bytes short_payload(255, 0xAB);
  ASSERT_TRUE(encode_ndef_record(message, true, false, 2, as_bytes("a/b"), short_payload));
  EXPECT_EQ(Bytes(message.begin(), message.begin() + 6),
            (Bytes{0x92, 3, 255, 'a', '/', 'b'}));  // MB | SR | TNF 2
  EXPECT_EQ(message.size(), 6u + 255u);

  message.clear();
  const Bytes long_payload(256, 0xCD);
  ASSERT_TRUE(encode_ndef_record(message, false, true, 2, as_bytes("a/b"), long_payload));
  EXPECT_EQ(Bytes(message.begin(), message.begin() + 9),
            (Bytes{0x42, 3, 0, 0, 1, 0, 'a', '/', 'b'}));  // ME | TNF 2, four length bytes
  EXPECT_EQ(message.size(), 9u + 256u);

  message.clear();
  const std::string long_type(256, 't');
  EXPECT_FALSE(encode_ndef_record(message, true, true, 2, as_bytes(long_type), short_payload));
  EXPECT_TRUE(message.empty());
}

TEST(NfcRequestsTest, TheMessageHoldsOneRecordPerEntryInOrder) {
  const NfcRecord records[] = {NfcTextRecord{"Hi", "pt-BR"}, NfcUrlRecord{"https://www.a.io/"},
                               NfcMimeRecord{"a/b", "QQ=="}};
  const auto message = build_ndef_message(records);
  ASSERT_TRUE(message.has_value());
  const Bytes expected = {
      0x91, 1, 8, 'T', 5,    'p', 't', '-', 'B', 'R', 'H', 'i',  // MB | SR | well-known
      0x11, 1, 6, 'U', 0x02, 'a', '.', 'i', 'o', '/',            // SR | well-known
      0x52, 3, 1, 'a', '/',  'b', 'A',                           // ME | SR | media type
  };
  EXPECT_EQ(*message, expected);

  const NfcRecord single[] = {NfcTextRecord{"x", "en"}};
  EXPECT_EQ(build_ndef_message(single)->front(), 0xD1);  // MB | ME | SR | well-known
}

TEST(NfcRequestsTest, Base64DecodingIgnoresUnusedBits) {
  EXPECT_EQ(decode_base64_standard(""), Bytes{});
  EXPECT_EQ(decode_base64_standard("QQ=="), Bytes{0x41});
  EXPECT_EQ(decode_base64_standard("QR=="), Bytes{0x41});
  EXPECT_EQ(decode_base64_standard("QUI="), (Bytes{0x41, 0x42}));
  EXPECT_EQ(decode_base64_standard("+/+/"), (Bytes{0xFB, 0xFF, 0xBF}));
  EXPECT_EQ(decode_base64_standard("QQ"), std::nullopt);
  EXPECT_EQ(decode_base64_standard("=QQQ"), std::nullopt);
}

}  // namespace
}  // namespace corvella::core
