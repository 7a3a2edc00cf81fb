/*
 * Tests how the shell sorts the links it receives: which hosts it claims, which addresses must
 * stay in a browser, and how a claimed link resolves to an app slug and a path on that app's
 * origin. resolve parses the text first and gives nothing when parsing fails, so each
 * ResolveAppLink case checks parse_link and resolve_app_link together.
 */
#include "links/incoming_links.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace corvella::core {

// Lets gtest print an AppLink when a comparison fails; it sits in the type's namespace so that
// argument-dependent lookup finds it.
void PrintTo(const AppLink& link, std::ostream* out) {
  *out << "(" << link.slug.text() << ", " << link.path << ")";
}

namespace {

constexpr ShellDomains kDomains{.apps_domain = "corvella.page", .site_domain = "corvella.app"};

AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

std::optional<AppLink> resolve(std::string_view text) {
  const auto link = parse_link(text);
  return link ? resolve_app_link(kDomains, *link) : std::nullopt;
}

// The site domain counts only as itself, in any letter case. Every subdomain of the apps domain
// counts, nested ones too, but not the apps domain itself or lookalike hosts.
TEST(IncomingLinksTest, IsShellLinkHost) {
  struct Case {
    std::string host;
    bool shell;
  };
  const Case cases[] = {
      {"corvella.app", true},       {"CORVELLA.App", true},          {"demo.corvella.page", true},
      {"Demo.Corvella.PAGE", true}, {"a.b.corvella.page", true},     {"x.corvella.page", true},
      {".corvella.page", false},    {"corvella.page", false},        {"xcorvella.page", false},
      {"api.corvella.app", false},  {"corvella.app.example", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_shell_link_host(kDomains, c.host), c.shell) << c.host;
}

// On an app's origin, a first path segment of auth or share-target, in any case, marks a link,
// judged on the parsed path with dot segments resolved. A from=signin pair marks a link on either
// shell host; it is compared after decoding and case-sensitively. Other hosts and pairs in the
// fragment do not count.
TEST(IncomingLinksTest, IsBrowserOnlyLink) {
  struct Case {
    std::string url;
    bool browser_only;
  };
  const Case cases[] = {
      {"https://demo.corvella.page/auth/callback", true},
      {"https://demo.corvella.page/Share-Target", true},
      {"https://demo.corvella.page/AUTH", true},
      {"https://demo.corvella.page/share-target/x?y=1", true},
      {"https://demo.corvella.page/authx", false},
      {"https://demo.corvella.page/a/auth", false},
      // The parsed path, with its dot segments resolved, is what the server answers.
      {"https://demo.corvella.page/x/../auth/callback", true},
      {"https://demo.corvella.page/%2e%2E/Auth", true},
      {"https://corvella.app/auth", false},
      {"https://corvella.app/anything?from=signin", true},
      {"https://demo.corvella.page/a?x=1&from=signin", true},
      {"https://demo.corvella.page/a?from=%73ignin", true},
      {"https://demo.corvella.page/a?from=Signin", false},
      {"https://demo.corvella.page/a#from=signin", false},
      {"https://example.com/auth?from=signin", false},
      {"https://corvella.app.example/auth?from=signin", false},
      {"mailto:someone@corvella.app?from=signin", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_browser_only_link(kDomains, *parse_url(c.url)), c.browser_only) << c.url;
  }
}

TEST(IncomingLinksTest, ResolveAppLink) {
  struct Case {
    std::string link;
    std::optional<AppLink> expected;
  };
  const auto link = [](std::string_view s, std::string path) {
    return std::optional<AppLink>(AppLink{slug(s), std::move(path)});
  };
  const std::optional<AppLink> refused;
  // App-origin links keep the path and query and drop the fragment. Encoded dot segments resolve,
  // but an encoded slash, a long path or query, any port written, user information, an upper-case
  // or nested host, a space or a backslash is refused. On the site only /demo and /demo/ resolve,
  // to /, keeping the query unless it is 1100 characters, when it is dropped. The shell's scheme
  // takes one decoded path value, which must start with a single slash and hold no control
  // characters or dot segments, even after a second decoding.
  const Case cases[] = {
      // A page on an app's own origin.
      {"https://demo.corvella.page/a?b=1#frag", link("demo", "/a?b=1")},
      {"https://demo.corvella.page/a?", link("demo", "/a?")},
      {"https://demo.corvella.page", link("demo", "/")},
      {"https://demo.corvella.page/a/%2E%2E/b", link("demo", "/b")},
      {"https://demo.corvella.page/a%2Fb", refused},
      {"https://demo.corvella.page/" + std::string(1100, 'a'), refused},
      {"https://demo.corvella.page:8443/a", refused},
      {"https://demo.corvella.page:443/a", refused},
      {"https://x@demo.corvella.page/a", refused},
      {"https://DEMO.corvella.page/a", refused},
      {"https://evil.demo.corvella.page/a", refused},
      {"https://demo.corvella.page/a b", refused},
      {"https://demo.corvella.page/a\\b", refused},
      {"https://demo.corvella.page/?" + std::string(2048, 'a'), refused},
      // The site page of an app.
      {"https://corvella.app/demo", link("demo", "/")},
      {"https://corvella.app/demo/", link("demo", "/")},
      {"https://corvella.app/demo?x=1", link("demo", "/?x=1")},
      {"https://corvella.app/demo?" + std::string(1100, 'x'), link("demo", "/")},
      {"https://corvella.app/demo/x", refused},
      {"https://corvella.app/demo//", refused},
      {"https://corvella.app/", refused},
      {"https://corvella.app/Demo", refused},
      {"https://CORVELLA.app/demo", refused},
      {"HTTPS://corvella.app/demo", link("demo", "/")},
      // The parser reads the host after "https:" without slashes; what stands eight bytes in
      // is not the authority.
      {"https:xxcorvella.app/demo", refused},
      {"https://corvella.app:443/demo", refused},
      {"https://user@corvella.app/demo", refused},
      {"https:corvella.app/demo", refused},
      {"https://api.corvella.app/demo", refused},
      // The shell's own scheme.
      {"corvella://open/demo?path=%2Fnews", link("demo", "/news")},
      {"corvella://open/demo/?path=/news%3Fa%3D1%23top", link("demo", "/news?a=1#top")},
      {"corvella://open/demo", link("demo", "/")},
      {"corvella://open/demo?x=1#path=/y", link("demo", "/")},
      {"corvella://open/demo?path=/a&path=/a", refused},
      {"corvella://open/demo/extra", refused},
      {"corvella://open/", refused},
      {"corvella://open/demo?path=news", refused},
      {"corvella://open/demo?path=%2F%2Fevil.example", refused},
      {"corvella://open/demo?path=%2Fa%0Ab", refused},
      // Encoded twice in the link, once in the path: still a dot segment to the server.
      {"corvella://open/demo?path=/a/%252e%252e", refused},
      {"corvella://OPEN/demo", refused},
      {"corvella://open:1/demo", refused},
      {"corvella://auth/callback", refused},
      {"corvella:open/demo", refused},
      // Anything else.
      {"http://demo.corvella.page/a", refused},
      {"http://corvella.app/demo", refused},
      {"ftp://corvella.app/demo", refused},
      {"demo", refused},
      {"", refused},
  };
  for (const auto& c : cases) {
    const auto result = resolve(c.link);
    EXPECT_EQ(result, c.expected) << c.link;
  }
}

}  // namespace
}  // namespace corvella::core
