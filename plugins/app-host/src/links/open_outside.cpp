#include "links/open_outside.h"

#include "desktop/external_opener.h"

namespace corvella::apphost {

core::Status<HostError> open_url_outside(const fw::App& /*app*/, const std::string& url) {
  auto opened = fw::open_with_default_handler(url);
  if (!opened) return core::err(HostError::failed(opened.error().message));
  return core::ok();
}

}  // namespace corvella::apphost
