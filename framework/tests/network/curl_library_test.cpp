/*
 * Checks that curl_library loads and returns the same object on every call, with each listed entry
 * point resolved.
 */
#include "network/curl_library.h"

#include <gtest/gtest.h>

namespace corvella::fw {
namespace {

TEST(CurlLibraryTest, OpensOnceWithEveryEntryPoint) {
  const auto& library = curl_library();
  ASSERT_TRUE(library) << library.error().message;
  const CurlLibrary& curl = library.value();
  const void* entry_points[] = {
      reinterpret_cast<const void*>(curl.global_init),
      reinterpret_cast<const void*>(curl.easy_init),
      reinterpret_cast<const void*>(curl.easy_cleanup),
      reinterpret_cast<const void*>(curl.easy_setopt),
      reinterpret_cast<const void*>(curl.easy_getinfo),
      reinterpret_cast<const void*>(curl.easy_strerror),
      reinterpret_cast<const void*>(curl.easy_nextheader),
      reinterpret_cast<const void*>(curl.slist_append),
      reinterpret_cast<const void*>(curl.slist_free_all),
      reinterpret_cast<const void*>(curl.multi_init),
      reinterpret_cast<const void*>(curl.multi_add_handle),
      reinterpret_cast<const void*>(curl.multi_remove_handle),
      reinterpret_cast<const void*>(curl.multi_perform),
      reinterpret_cast<const void*>(curl.multi_poll),
      reinterpret_cast<const void*>(curl.multi_wakeup),
      reinterpret_cast<const void*>(curl.multi_info_read),
      reinterpret_cast<const void*>(curl.share_init),
      reinterpret_cast<const void*>(curl.share_setopt),
  };
  for (const void* entry_point : entry_points) EXPECT_NE(entry_point, nullptr);
  // The same address from a second call shows that the library is opened once and shared.
  EXPECT_EQ(&curl_library(), &library);
  // Calls through a loaded pointer to prove the function can actually be used.
  EXPECT_STREQ(curl.easy_strerror(CURLE_OK), "No error");
}

}  // namespace
}  // namespace corvella::fw
