// The web views' shared cookie store and website data, reached from any thread but the main one:
// each call hands its work to the main loop and waits until the web engine has finished it. The
// cookie calls fail with "the web engine did not answer within 5 s" when it has not by then.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "application/application.h"
#include "base/error.h"

namespace corvella::fw {

struct CookieRead {
  std::string name;
  std::string value;
};

struct CookieSpec {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  std::int64_t expires_unix_s = 0;  // whole seconds since 1970, UTC
  bool secure = true;
  bool http_only = true;
};

// The cookies the store would send to the URL.
Result<std::vector<CookieRead>> read_cookies(const App& app, const std::string& url);
// Stores a SameSite=Lax cookie and waits until the store holds it.
Status add_cookie(const App& app, const CookieSpec& cookie);
// Deletes each cookie sent to the URL under the name, one after another; the first refusal ends
// it.
Status delete_cookies(const App& app, const std::string& url, const std::string& name);
// Clears every kind of website data of every age and waits until the engine reports it done:
// true then, false when it did not within the limit (the clearing goes on in the engine).
Result<bool> clear_website_data(const App& app, std::chrono::milliseconds limit);

// Tells every web view whose window label begins with the prefix to reload; does not wait.
void reload_windows_with_prefix(const App& app, const std::string& prefix);

}  // namespace corvella::fw
