// Parts of the URL interface that the conformance data does not reach: query pairs, origins,
// path segments and very long hosts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"

namespace corvella::core {
namespace {

// Expects the text to parse and records a non-fatal failure if it does not. It then returns a
// default Url, so the rest of the test still runs.
Url parsed(std::string_view text) {
  auto url = parse_url(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url());
}

// The URL's serialised form must read back as itself after any change.
void expect_href(const Url& url, std::string_view href) {
  EXPECT_EQ(url.href(), href);
  const auto reread = parse_url(url.href());
  ASSERT_TRUE(reread.has_value()) << href;
  // Reparsing catches a serialisation, such as one made after an edit, that would read back as a
  // different URL.
  EXPECT_EQ(reread->href(), url.href());
}

TEST(UrlTest, QueryPairsAreTheQueryReadAsAForm) {
  // The query between '?' and '#' is read as a form: '+' and %20 both give spaces, the empty
  // segment is dropped, and the duplicate 'a' keeps both values in order.
  EXPECT_EQ(parsed("https://x.test/p?a=1&b=%20c+d&&e&a=2#f=g").query_pairs(),
            (FormPairs{{"a", "1"}, {"b", " c d"}, {"e", ""}, {"a", "2"}}));
  // An empty query and a '?' that only appears inside the fragment both give no pairs.
  EXPECT_EQ(parsed("https://x.test/p?#f=g").query_pairs(), FormPairs{});
  EXPECT_EQ(parsed("https://x.test/p#?a=b").query_pairs(), FormPairs{});
  // The parser encoded the raw bytes; the pairs hold them decoded again.
  EXPECT_EQ(parsed("https://x.test/?n=\xC3\xA9 x").query_pairs(), (FormPairs{{"n", "\xC3\xA9 x"}}));
}

TEST(UrlTest, AppendedPairsGoAfterTheQueryAsWritten) {
  Url url = parsed("https://x.test/p?a=%7e&b#frag");
  url.append_query_pair("c d", "\xC3\xA9&=");
  url.append_query_pair("", "");
  // The existing query text is kept byte for byte, including the lower-case %7e. The new pairs are
  // serialised and joined with '&', and the fragment stays after them.
  expect_href(url, "https://x.test/p?a=%7e&b&c+d=%C3%A9%26%3D&=#frag");
  EXPECT_EQ(url.query_pairs(), (FormPairs{{"a", "~"}, {"b", ""}, {"c d", "\xC3\xA9&="}, {"", ""}}));

  // Each start has a different shape: no query, an empty '?' query (which gains the pair without a
  // leading '&'), an opaque mailto path, and a fragment that must stay after the new query.
  const std::pair<std::string, std::string> starts[] = {
      {"https://x.test", "https://x.test/?k=v"},
      {"https://x.test/?", "https://x.test/?k=v"},
      {"mailto:a@b.test", "mailto:a@b.test?k=v"},
      {"corvella://open/demo#x", "corvella://open/demo?k=v#x"},
  };
  for (const auto& [start, after] : starts) {
    Url appended = parsed(start);
    appended.append_query_pair("k", "v");
    expect_href(appended, after);
  }
}

TEST(UrlTest, SettingPairsReplacesTheWholeQuery) {
  Url url = parsed("https://x.test/p?from=x&b=2#h");
  FormPairs pairs = {{"from", "shell"}};
  // Replaces the 'from' value and keeps the other pairs in their original order, then writes the
  // whole list back.
  for (const auto& pair : url.query_pairs()) {
    if (pair.first != "from") pairs.push_back(pair);
  }
  url.set_query_pairs(pairs);
  expect_href(url, "https://x.test/p?from=shell&b=2#h");

  // Setting no pairs removes the query entirely: href loses its '?', and query() is nullopt rather
  // than an empty string.
  url.set_query_pairs({});
  expect_href(url, "https://x.test/p#h");
  EXPECT_EQ(url.query(), std::nullopt);
}

TEST(UrlTest, OriginsOfEachKindOfUrl) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://Demo.Corvella.Page:443/x", "https://demo.corvella.page"},
      {"http://h.test:8080/", "http://h.test:8080"},
      {"ws://h.test/", "ws://h.test"},
      {"wss://h.test:444", "wss://h.test:444"},
      {"ftp://h.test/f", "ftp://h.test"},
      {"https://[::1]:8443", "https://[::1]:8443"},
      {"https://0x7f.1/", "https://127.0.0.1"},
      {"https://xn--bcher-kva.test/", "https://xn--bcher-kva.test"},
      {"https://b\xC3\xBC"
       "cher.test/",
       "https://xn--bcher-kva.test"},
      {"file:///etc/hosts", "null"},
      {"file://server/share", "null"},
      {"corvella://open/demo", "null"},
      {"mailto:a@b.test", "null"},
      {"data:text/plain,x", "null"},
      {"blob:https://a.test:8443/0d9a", "https://a.test:8443"},
      {"blob:http://a.test/0d9a", "http://a.test"},
      {"blob:ftp://a.test/x", "null"},
      {"blob:file:///x", "null"},
      {"blob:blob:https://a.test/x", "null"},
      {"blob:", "null"},
  };
  for (const auto& [text, origin] : cases) EXPECT_EQ(parsed(text).origin(), origin) << text;
}

TEST(UrlTest, PathSegmentsStayEncoded) {
  // Segments are split on '/' and are not decoded. A '//' or a trailing slash yields empty
  // segments, a bare https host has one empty segment, a non-special scheme without a path has
  // none, and an opaque mailto path is one segment ending before '?'.
  EXPECT_EQ(parsed("https://h.test/a/%20b//c/").path_segments(),
            (std::vector<std::string>{"a", "%20b", "", "c", ""}));
  EXPECT_EQ(parsed("https://h.test").path_segments(), std::vector<std::string>{""});
  EXPECT_EQ(parsed("foo://h.test").path_segments(), std::vector<std::string>{});
  EXPECT_EQ(parsed("mailto:a@b.test?x").path_segments(), std::vector<std::string>{"a@b.test"});
}

// Hosts are not held to DNS length limits, and very long ones must not break the parser.
TEST(UrlTest, OverlongHostsParse) {
  // Two 200-byte labels, each far past the 63-byte DNS label limit.
  const std::string long_label(200, 'a');
  const std::string long_domain = long_label + "." + long_label + ".test";
  EXPECT_EQ(parsed("https://" + long_domain + "/").hostname(), long_domain);

  std::string umlauts;
  // One label of 100 two-byte characters, whose ASCII-compatible form must also exceed 63 bytes.
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xBC";
  const Url idn = parsed("https://" + umlauts + ".test/");
  EXPECT_TRUE(idn.hostname().starts_with("xn--")) << idn.hostname();
  EXPECT_GT(idn.hostname().size(), 63u);

  std::string huge;
  // 20000 short non-ASCII labels, to stress the per-label conversion on a very large host.
  for (int i = 0; i < 20000; ++i) huge += "\xC3\xA9.";
  const auto huge_url = parse_url("https://" + huge + "test/");
  ASSERT_TRUE(huge_url.has_value());
  EXPECT_TRUE(huge_url->hostname().ends_with(".test"));

  // A 100000-byte host followed by a bare '%' must fail to parse rather than hang or crash.
  EXPECT_EQ(parse_url("https://" + std::string(100000, 'a') + "%/"), std::nullopt);
}

}  // namespace
}  // namespace corvella::core
