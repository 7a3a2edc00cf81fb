// Runs the web-platform-tests URL conformance data through the parser.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "url/url.h"

namespace corvella::core {
namespace {

bool is_hex4(const std::string& text, size_t at) {
  // The bounds check comes first, so a truncated escape at the end of the text is never read past.
  if (at + 4 > text.size()) return false;
  for (size_t i = at; i < at + 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

unsigned hex4(const std::string& text, size_t at) {
  // Callers check is_hex4 first, so the four characters are known to be hex digits.
  return static_cast<unsigned>(std::stoul(text.substr(at, 4), nullptr, 16));
}

// The data holds lone surrogate escapes, which a URL parser's caller sees as U+FFFD (the input is
// a string of scalar values); the JSON reader would refuse them, so they are replaced first.
std::string replace_lone_surrogate_escapes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    // A backslash that is the last character is copied as it is.
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out.push_back(json[i]);
      continue;
    }
    // Any other escape, including an escaped backslash, is copied as two characters. That way a
    // following 'u' is never taken as the start of a new escape.
    if (json[i + 1] != 'u' || !is_hex4(json, i + 2)) {
      out.append(json, i, 2);
      ++i;
      continue;
    }
    const unsigned unit = hex4(json, i + 2);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A high surrogate counts as paired only when a low-surrogate escape follows at once. The
    // is_hex4 check at i + 2 already keeps i + 6 within the text, so the compare cannot throw.
    const bool paired = high && json.compare(i + 6, 2, "\\u") == 0 && is_hex4(json, i + 8) &&
                        hex4(json, i + 8) >= 0xDC00 && hex4(json, i + 8) <= 0xDFFF;
    if (paired) {
      // A valid pair is two six-character escapes, 12 characters copied together. i moves by 11
      // because the loop adds one more.
      out.append(json, i, 12);
      i += 11;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.append("\\uFFFD");
      i += 5;
    } else {
      out.append(json, i, 6);
      i += 5;
    }
  }
  return out;
}

nlohmann::json load_cases() {
  // The file is read in binary so its bytes reach the JSON reader unchanged.
  std::ifstream in(CORVELLA_TESTDATA_DIR "/url/urltestdata.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
}

std::string describe(const nlohmann::json& test) {
  return "input " + test["input"].dump() + " base " + test["base"].dump();
}

void check_success(const nlohmann::json& test, const Url& url) {
  const std::string where = describe(test);
  EXPECT_EQ(url.href(), test["href"].get<std::string>()) << where;
  EXPECT_EQ(url.protocol(), test["protocol"].get<std::string>()) << where;
  EXPECT_EQ(url.username(), test["username"].get<std::string>()) << where;
  EXPECT_EQ(url.password(), test["password"].get<std::string>()) << where;
  EXPECT_EQ(url.host_with_port(), test["host"].get<std::string>()) << where;
  EXPECT_EQ(url.hostname(), test["hostname"].get<std::string>()) << where;
  EXPECT_EQ(url.port_text(), test["port"].get<std::string>()) << where;
  EXPECT_EQ(url.pathname(), test["pathname"].get<std::string>()) << where;
  EXPECT_EQ(url.search(), test["search"].get<std::string>()) << where;
  EXPECT_EQ(url.hash(), test["hash"].get<std::string>()) << where;
  // Only some cases carry origin or searchParams, so these checks run only when the key is
  // present.
  if (test.contains("origin")) {
    EXPECT_EQ(url.origin(), test["origin"].get<std::string>()) << where;
  }
  if (test.contains("searchParams")) {
    // The pairs are serialised again and compared with the data's searchParams text, which tests
    // the reader and the writer together.
    EXPECT_EQ(serialize_form_urlencoded(url.query_pairs()), test["searchParams"].get<std::string>())
        << where;
  }
  // The serialised form reads back as the same URL.
  const auto reparsed = parse_url(url.href());
  ASSERT_TRUE(reparsed.has_value()) << where;
  EXPECT_EQ(reparsed->href(), url.href()) << where;
}

TEST(UrlWpt, EveryConformanceCase) {
  const nlohmann::json cases = load_cases();
  size_t checked = 0;
  for (const auto& test : cases) {
    // Non-object entries are skipped and not counted as cases.
    if (!test.is_object()) continue;
    ++checked;
    const std::string input = test["input"].get<std::string>();
    std::optional<Url> url;
    if (test["base"].is_null()) {
      url = parse_url(input);
    } else {
      url = parse_url(input, test["base"].get<std::string>());
    }
    if (test.value("failure", false)) {
      // A case marked as a failure must not parse.
      EXPECT_FALSE(url.has_value()) << describe(test) << " parsed as " << url->href();
    } else if (!url) {
      ADD_FAILURE() << describe(test) << " failed to parse";
    } else {
      check_success(test, *url);
    }
  }
  // The fixed count makes a data file with fewer or more cases fail, instead of passing with fewer
  // checks than expected.
  EXPECT_EQ(checked, 601u);
}

}  // namespace
}  // namespace corvella::core
