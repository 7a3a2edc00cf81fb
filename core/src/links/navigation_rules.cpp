/*
 * Decides where an app or tool window may navigate, from the target text, the two shell domains
 * and the window's owner. classify_app_navigation is the core rule chain, and is_own_page reuses
 * it for app windows. place_navigation runs first for every frame: it loads data:, own-origin
 * blob: and inline documents, leaves main-frame loads to the window's classes, and for other
 * frames either loads any https page or, when nothing guards the main frame, only pages of the
 * window's own origin. Tool windows take the site as their origin through is_dev_page_url.
 */
#include "links/navigation_rules.h"

#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/text_rules.h"
#include "links/text_checks.h"
#include "url/data_url.h"

namespace corvella::core {
namespace {

constexpr std::size_t kMaxTargetBytes = 2048;
constexpr std::string_view kBlobPrefix = "blob:";
// The documents a new frame starts with, or is given inline by its page.
constexpr std::string_view kInlineDocuments[] = {"about:blank", "about:srcdoc"};

AppNavigation refuse(std::uint8_t reason) {
  return {NavigationClass::kRefuse, std::nullopt, reason};
}

AppNavigation with_url(NavigationClass kind, Url url) { return {kind, std::move(url), 0}; }

// The maker's hosts all carry the label "corvella"; hosts without it are none of the shell's.
bool is_maker_host(std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  // Walks the labels from left to right: "x.corvella.y." loses its trailing dot and matches on the
  // second label, while "corvellax.y" matches none.
  while (true) {
    const std::size_t dot = host.find('.');
    if (host.substr(0, dot) == "corvella") return true;
    if (dot == std::string_view::npos) return false;
    host.remove_prefix(dot + 1);
  }
}

bool is_locale_piece(std::string_view piece) {
  // Only lower-case forms count, so "pt-br" is a locale piece and "PT-BR" or "ptbr" is not.
  if (piece.size() == 2) return is_ascii_lower(piece[0]) && is_ascii_lower(piece[1]);
  return piece.size() == 5 && is_ascii_lower(piece[0]) && is_ascii_lower(piece[1]) &&
         piece[2] == '-' && is_ascii_lower(piece[3]) && is_ascii_lower(piece[4]);
}

std::vector<std::string_view> path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    // A slash at the front yields no piece, so "//pricing" gives just ["pricing"].
    if (slash != 0) pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

}  // namespace

AppNavigation classify_app_navigation(const ShellDomains& domains, const AppSlug& slug,
                                      std::string_view text) {
  if (text.size() > kMaxTargetBytes) return refuse(0);
  if (has_refused_char(text)) return refuse(1);
  auto url = parse_url(text);
  if (!url) return refuse(2);
  if (url->scheme() != "https") return refuse(3);
  const auto authority = https_authority(text);
  // The authority is read from the text as written, so the checks below see forms the parser may
  // have rewritten away.
  if (!authority) return refuse(2);
  if (authority->find('@') != std::string_view::npos || !url->username().empty() ||
      !url->password().empty()) {
    return refuse(4);
  }
  if (!url->host()) return refuse(2);
  const std::string host = *url->host();
  // Hosts outside the maker's name skip the port and host-form checks and are handed out as
  // parsed.
  if (!is_maker_host(host)) return with_url(NavigationClass::kExternal, std::move(*url));
  if (url->port() || authority->find(':') != std::string_view::npos) return refuse(5);
  // A host written with upper-case letters, percent-encoding or a trailing dot parses to a
  // different host and is refused with code 6.
  if (*authority != host) return refuse(6);
  if (host == std::string(slug.view()) + "." + std::string(domains.apps_domain)) {
    return {NavigationClass::kStay, std::nullopt, 0};
  }
  if (host == domains.site_domain) {
    // Only an exact pathname match is a sign-in request; every other site page is external.
    const bool authorize = url->pathname() == kAuthorizePath;
    return with_url(authorize ? NavigationClass::kSignIn : NavigationClass::kExternal,
                    std::move(*url));
  }
  if (app_slug_of_host(domains.apps_domain, host)) {
    return with_url(NavigationClass::kExternal, std::move(*url));
  }
  // This reaches maker hosts that are neither the site nor a single app label under the apps
  // domain, such as "y.x.<apps domain>".
  return refuse(6);
}

bool is_store_page(std::string_view site_host, const Url& url) {
  // The local server is never allowed here, so only https pages of exactly the site host can be
  // store pages.
  if (!is_dev_page_url(site_host, false, url)) return false;
  if (url.fragment() == "topup") return true;
  const auto pieces = path_pieces(url.pathname());
  std::size_t at = 0;
  // One locale piece is skipped: "/de/pricing" is a store page, "/de/fr/pricing" is not, and "/"
  // has no pieces and is not.
  if (at < pieces.size() && is_locale_piece(pieces[at])) ++at;
  if (at >= pieces.size()) return false;
  const std::string_view piece = pieces[at];
  return piece == "pricing" || piece == "account" || piece == "checkout";
}

bool is_own_blob_url(const ShellDomains& domains, const WindowOwner& owner,
                     std::optional<std::string_view> page_url, std::string_view url) {
  std::string_view tested = url;
  // A data: address has no origin of its own, so the page address it came with is tested in its
  // place.
  if (is_data_url(url)) {
    tested = page_url.value_or("");
  } else if (url.starts_with(kBlobPrefix)) {
    tested = url.substr(kBlobPrefix.size());
  }
  if (owner.tool) return is_dev_page_url(domains.site_domain, false, tested);
  // An app window with no slug owns no blob: or data: address.
  return owner.slug && app_slug_of_url(domains.apps_domain, tested) == owner.slug;
}

bool is_own_embedded_url(const ShellDomains& domains, const WindowOwner& owner,
                         std::string_view url) {
  if (is_data_url(url)) return true;
  if (url.starts_with(kBlobPrefix)) return is_own_blob_url(domains, owner, std::nullopt, url);
  return false;
}

bool is_own_page(const ShellDomains& domains, const WindowOwner& owner, std::string_view url) {
  if (owner.tool) {
    const auto parsed = parse_url(url);
    return parsed && is_dev_page_url(domains.site_domain, false, *parsed);
  }
  // For an app window, its own pages are those classify_app_navigation keeps as kStay.
  return owner.slug &&
         classify_app_navigation(domains, *owner.slug, url).kind == NavigationClass::kStay;
}

FramePlacement place_navigation(const ShellDomains& domains, const WindowOwner& owner,
                                NavigationFrame frame, std::string_view url) {
  // Embedded and inline documents are placed before the main-frame test, so they load even in the
  // main frame without the window's classes.
  if (is_own_embedded_url(domains, owner, url)) return FramePlacement::kLoad;
  for (const auto inline_document : kInlineDocuments) {
    if (url == inline_document) return FramePlacement::kLoad;
  }
  if (frame == NavigationFrame::kMain) return FramePlacement::kMainFrame;
  const auto parsed = parse_url(url);
  // In a frame other than the main one, a non-https address that is not embedded or inline is
  // refused.
  if (!parsed || parsed->scheme() != "https") return FramePlacement::kRefuse;
  // An inner frame, or a fenced window whose engine stops the main frame, loads any https page.
  if (frame != NavigationFrame::kEither) return FramePlacement::kLoad;
  // With nothing to stop the main frame, an address that would take the window elsewhere may be
  // the main frame's: it is refused rather than let through or sent out.
  return is_own_page(domains, owner, url) ? FramePlacement::kLoad : FramePlacement::kRefuse;
}

}  // namespace corvella::core
