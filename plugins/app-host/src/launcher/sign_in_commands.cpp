/*
 * Lets the launcher start its own sign-in in the system browser, but only for an authorize request
 * on a trusted origin that names the launcher's client and redirect. The checked URL is
 * re-serialised before it goes to the desktop opener, and the command answers once the opener has
 * answered.
 */
#include "launcher/sign_in_commands.h"

#include "host/app_host_state.h"
#include "links/open_outside.h"
#include "url/url.h"

namespace corvella::apphost {
namespace {

constexpr std::string_view kAuthorizePath = "/api/auth/oauth2/authorize";
constexpr std::string_view kLauncherClient = "home";
constexpr std::string_view kLauncherRedirect = "corvella://auth/callback";

// Later pairs of one name replace earlier ones, as the authorization server reads them.
std::optional<std::string> last_pair_value(const core::Url& url, std::string_view name) {
  // Example: "?client_id=x&client_id=home" yields "home". A query without the name yields nothing,
  // and nothing never equals a required value, so the request is refused.
  std::optional<std::string> value;
  for (const auto& [key, pair_value] : url.query_pairs())
    if (key == name) value = pair_value;
  return value;
}

}  // namespace

std::optional<std::string> launcher_authorize_url(std::string_view text,
                                                  const core::TrustedOrigins& origins) {
  auto url = core::parse_url(text);
  if (!url || !core::is_trusted_origin(*url, origins)) return std::nullopt;
  if (url->pathname() != kAuthorizePath || url->fragment()) return std::nullopt;
  if (last_pair_value(*url, "client_id") != kLauncherClient) return std::nullopt;
  if (last_pair_value(*url, "redirect_uri") != kLauncherRedirect) return std::nullopt;
  return url->href();
}

CommandAnswer open_sign_in(CommandCall& call) {
  CORVELLA_TRY(text, call.args.text("url"));
  // The argument is read before the caller check, so a missing url is reported as an argument
  // error even to other callers.
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto url = launcher_authorize_url(text, app_host_state(call.app).config.trusted_origins);
  if (!url) return refuse(HostError{HostError::Kind::Refused, {}});
  return answer_once_opened_outside(call, *url);
}

}  // namespace corvella::apphost
