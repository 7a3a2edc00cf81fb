#include "windows/icon_images.h"

#include <algorithm>
#include <cmath>

#include "apps/icon_header.h"

namespace corvella::fw {
namespace {

// The loader asks for the size before it makes the image buffer. A size of zero makes it stop
// there; the header check already refused such an image, and this keeps a decoder that read
// another size than the check did from going on.
void refuse_oversized(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
  if (width < 1 || height < 1 || width > static_cast<gint>(core::kIconMaxSide) ||
      height > static_cast<gint>(core::kIconMaxSide))
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

int scaled_side(int side, double scale) {
  return std::max(1, static_cast<int>(std::lround(side * scale)));
}

}  // namespace

GObjectPtr<GdkPixbuf> decode_icon_png(std::string_view bytes) {
  if (!core::check_icon_header(bytes)) return {};
  // The format the check read, not one guessed from the content.
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return {};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuse_oversized), nullptr);
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  const gboolean written = gdk_pixbuf_loader_write(loader.get(), data, bytes.size(), nullptr);
  // Closed in every case: a loader dropped while open complains on the console.
  const gboolean closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !pixbuf) return {};
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
}

GObjectPtr<GdkPixbuf> fit_window_icon(GdkPixbuf* icon) {
  if (!icon) return {};
  const int width = gdk_pixbuf_get_width(icon);
  const int height = gdk_pixbuf_get_height(icon);
  const int longest = std::max(width, height);
  if (longest <= kWindowIconMaxSide) return GObjectPtr<GdkPixbuf>::retain(icon);
  const double scale = static_cast<double>(kWindowIconMaxSide) / longest;
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
      icon, scaled_side(width, scale), scaled_side(height, scale), GDK_INTERP_BILINEAR));
}

}  // namespace corvella::fw
