#include "base/gobject_ptr.h"

#include <gtest/gtest.h>

namespace corvella::fw {
namespace {

// A fresh variant is floating: were the handle to keep that reference as it is, the first
// builder it is handed to would sink it and take the handle's reference away.
TEST(GVariantPtr, AdoptingAFloatingVariantSinksItSoBuildersAddTheirOwnReference) {
  auto inner = GVariantPtr::adopt(g_variant_new_int32(7));
  EXPECT_FALSE(g_variant_is_floating(inner.get()));

  auto outer = GVariantPtr::adopt(g_variant_new("(v)", inner.get()));
  EXPECT_FALSE(g_variant_is_floating(outer.get()));
  inner = {};

  auto kept = GVariantPtr::adopt(g_variant_get_child_value(outer.get(), 0));
  auto value = GVariantPtr::adopt(g_variant_get_variant(kept.get()));
  EXPECT_EQ(g_variant_get_int32(value.get()), 7);
}

}  // namespace
}  // namespace corvella::fw
