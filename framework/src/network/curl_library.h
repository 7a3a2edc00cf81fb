// libcurl is opened by the HTTP client's own thread when the first request is sent, not by the
// program loader at start: libcurl and the TLS, directory and SSH libraries it pulls in take
// tens of milliseconds to map and relocate, and at start that time comes before the first
// window can show anything. Only the entry points the client calls are looked up.
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace corvella::fw {

struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_nextheader) easy_nextheader = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
};

// Opens the library and looks up every entry point the first time; later calls give the same
// answer. The library stays loaded for the life of the process.
const Result<CurlLibrary>& curl_library();

}  // namespace corvella::fw
