// Where an app or tool window may go: the classes of an app window's navigation targets, the
// maker's store pages, and which blob: and data: addresses belong to a window. Pure rules of the
// text and the two domains; the window's handlers act on the answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "apps/app_slug.h"
#include "links/app_origins.h"
#include "links/authorize_rules.h"
#include "url/url.h"

namespace corvella::core {

enum class NavigationClass : std::uint8_t {
  kStay,      // a page of the window's own app origin
  kSignIn,    // the site's authorize endpoint
  kExternal,  // a page the shell may hand to the system browser
  kRefuse,    // anything else
};

struct AppNavigation {
  NavigationClass kind = NavigationClass::kRefuse;
  std::optional<Url> url;   // set for kSignIn and kExternal
  std::uint8_t reason = 0;  // for kRefuse: 0 too long, 1 refused character, 2 no URL or host,
                            // 3 not https, 4 user information, 5 port, 6 host not served
};

// The target of an app window's navigation, by the first rule that applies: too long, refused
// characters, not a URL, not https, user information; a host outside the maker's name (no label
// "corvella") is external; then a port or a written-out host form is refused; the app's own host
// stays; the site's authorize path is a sign-in request and its other pages are external; another
// app's origin is external; every other host under the maker's name is refused.
AppNavigation classify_app_navigation(const ShellDomains& domains, const AppSlug& slug,
                                      std::string_view text);

// A page of the site (https, exactly the site host, no port, no user information) that sells or
// charges: its first path piece, after an optional locale piece ("de", "pt-br"), is "pricing",
// "account" or "checkout", or its fragment is "topup".
bool is_store_page(std::string_view site_host, const Url& url);

// Whose window a blob: or data: address is checked against: an app window (its slug) or a tool
// window (the site).
struct WindowOwner {
  std::optional<AppSlug> slug;  // the app window's slug; ignored for a tool
  bool tool = false;
};

// A blob: address made by the window's own origin, or, with a page address given, a data:
// address of a page of that origin. A tool's origin is the site; an app's its own origin.
bool is_own_blob_url(const ShellDomains& domains, const WindowOwner& owner,
                     std::optional<std::string_view> page_url, std::string_view url);

// What may load inside the window without a policy check: every data: address, and blob:
// addresses of the window's own origin.
bool is_own_embedded_url(const ShellDomains& domains, const WindowOwner& owner,
                         std::string_view url);

// A page of the window's own origin: for an app window a page its navigation classes keep
// (`kStay`), for a tool window an https page of exactly the site.
bool is_own_page(const ShellDomains& domains, const WindowOwner& owner, std::string_view url);

// Which frame of the window a navigation is for, as the web engine tells it.
enum class NavigationFrame : std::uint8_t {
  kMain,   // the window's main frame
  kInner,  // a frame inside the page
  // Either, in a window whose main frame is fenced in: a main-frame load that would leave the
  // window's own pages is stopped by the engine before its request goes out, and reported.
  kEitherFenced,
  // Either, and nothing stops the main frame: only what may load in every frame loads.
  kEither,
};

enum class FramePlacement : std::uint8_t {
  kLoad,       // the web view goes on
  kRefuse,     // cancelled, quietly
  kMainFrame,  // a main-frame navigation: the window's own classes decide it
};

// Where a navigation of an app or tool window goes before the window's classes apply, which are
// about where the window (its main frame) goes. A frame inside the page never leaves the window:
// an https frame loads in its frame and other schemes are refused, except that data:, blob: of
// the window's own origin, about:blank and about:srcdoc load in any frame. Pages of the window's
// own origin load in any frame.
FramePlacement place_navigation(const ShellDomains& domains, const WindowOwner& owner,
                                NavigationFrame frame, std::string_view url);

}  // namespace corvella::core
