// Icons from outside turned into images: the header is checked before any decoder is set up, and
// the decoder gives up at the size it finds, so no image larger than an icon is ever made.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string_view>

#include "base/gobject_ptr.h"

namespace corvella::fw {

// The PNG icon as RGBA pixels; nothing when it is no PNG, its header fails the icon check (more
// than 1024 pixels a side) or it does not decode.
GObjectPtr<GdkPixbuf> decode_icon_png(std::string_view bytes);

}  // namespace corvella::fw
