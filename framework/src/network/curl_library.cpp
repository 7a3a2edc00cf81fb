#include "network/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace corvella::fw {
namespace {

// The name the development package's link name points at, so the library opened is the one the
// client was built against.
constexpr const char* kLibraryName = "libcurl.so.4";

class Lookup {
 public:
  explicit Lookup(void* library) : library_(library) {}

  template <class Fn>
  Lookup& find(const char* name, Fn& target) {
    if (!error_.empty()) return *this;
    dlerror();
    target = reinterpret_cast<Fn>(dlsym(library_, name));
    if (!target) {
      const char* reason = dlerror();
      error_ = reason ? reason : std::string(name) + ": symbol not found";
    }
    return *this;
  }

  const std::string& error() const { return error_; }

 private:
  void* library_;
  std::string error_;
};

Result<CurlLibrary> open_library() {
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    return fail(reason ? reason : std::string(kLibraryName) + ": cannot be loaded");
  }
  CurlLibrary curl;
  Lookup lookup(library);
  lookup.find("curl_global_init", curl.global_init)
      .find("curl_easy_init", curl.easy_init)
      .find("curl_easy_cleanup", curl.easy_cleanup)
      .find("curl_easy_setopt", curl.easy_setopt)
      .find("curl_easy_getinfo", curl.easy_getinfo)
      .find("curl_easy_strerror", curl.easy_strerror)
      .find("curl_easy_nextheader", curl.easy_nextheader)
      .find("curl_slist_append", curl.slist_append)
      .find("curl_slist_free_all", curl.slist_free_all)
      .find("curl_multi_init", curl.multi_init)
      .find("curl_multi_add_handle", curl.multi_add_handle)
      .find("curl_multi_remove_handle", curl.multi_remove_handle)
      .find("curl_multi_perform", curl.multi_perform)
      .find("curl_multi_poll", curl.multi_poll)
      .find("curl_multi_wakeup", curl.multi_wakeup)
      .find("curl_multi_info_read", curl.multi_info_read)
      .find("curl_share_init", curl.share_init)
      .find("curl_share_setopt", curl.share_setopt);
  // A library without one of them is too old for the client; it stays loaded regardless, as
  // its own libraries may have registered things that cannot be undone.
  if (!lookup.error().empty()) return fail(lookup.error());
  return curl;
}

}  // namespace

const Result<CurlLibrary>& curl_library() {
  // Never destroyed: the client's thread may still call in while the process ends.
  static const auto* library = new Result<CurlLibrary>(open_library());
  return *library;
}

}  // namespace corvella::fw
