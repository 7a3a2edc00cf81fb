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

// The largest side of an icon handed to the window system. GDK drops an X icon property of more
// than 262,144 pixels, and the window's default icon with it, so a 512 x 512 icon would leave the
// window with none at all.
inline constexpr int kWindowIconMaxSide = 256;

// The icon scaled down to at most kWindowIconMaxSide pixels a side, its aspect kept (no side
// below one pixel); an icon that fits already is answered as it is.
GObjectPtr<GdkPixbuf> fit_window_icon(GdkPixbuf* icon);

}  // namespace corvella::fw
