/*
 * Opens a page in the system browser for the launcher after checking the caller and that the URL
 * is openable outside for the configured site domain and store channel; the answer waits for the
 * opener.
 */
#include "links/open_external.h"

#include "host/app_host_state.h"
#include "links/open_outside.h"
#include "links/outside_pages.h"

namespace corvella::apphost {

CommandAnswer open_external(CommandCall& call) {
  CORVELLA_TRY(url, call.args.text("url"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const auto& config = app_host_state(call.app).config;
  if (!core::is_openable_outside(config.site_domain, config.store_channel, url))
    return refuse(HostError{HostError::Kind::Refused, {}});
  return answer_once_opened_outside(call, url);
}

}  // namespace corvella::apphost
