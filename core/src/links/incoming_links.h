// Links that reach the shell from outside (a launch, a second launch, a tapped reminder): which
// belong to the shell's own domains, which of those belong in the system browser, and which app
// and in-app path a link stands for. A refusal is false or an absent result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apps/app_slug.h"
#include "links/app_origins.h"
#include "links/parsed_link.h"
#include "url/url.h"

namespace corvella::core {

// The site domain itself, or any host under the apps domain (letter case ignored).
bool is_shell_link_host(const ShellDomains& domains, std::string_view host);

// Links of the shell's own domains that belong in the system browser rather than in a shell
// window: an app host's /auth and /share-target pages, and any page reached with from=signin.
bool is_browser_only_link(const ShellDomains& domains, const Url& url);

// An app and the in-app path (passing check_in_app_path) that an incoming link stands for.
struct AppLink {
  AppSlug slug;
  std::string path;

  bool operator==(const AppLink&) const = default;
};

// Three forms resolve: a page on an app's origin; the site page "https://<site>/<slug>"; and
// "corvella://open/<slug>" with an optional "path" query pair. Everything else gives nothing,
// and so does a link text that is not a link text (is_link_text) or has user information or a
// port. The app's origin and the site are judged as the link is written.
std::optional<AppLink> resolve_app_link(const ShellDomains& domains, const ParsedLink& link);

}  // namespace corvella::core
