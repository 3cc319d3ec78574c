#include "parts.hpp"

#include <cmath>

namespace lumavane::framework {

// The product mark, drawn small: an orange hexagon on a transparent ground
// with a slate centre. Built in code so that the program needs no icon file.
GdkPixbuf* make_window_icon() {
  constexpr int size = 32;
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  if (!icon) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(icon);
  guchar* pixels = gdk_pixbuf_get_pixels(icon);
  const double centre = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = std::fabs(x - centre), dy = std::fabs(y - centre);
      // A pointy-topped hexagon of circumradius 15: |dx| <= r*sqrt(3)/2 and the slanted edges.
      const double r = 15.0;
      const bool in_hexagon = dx <= r * 0.866 && dy <= r - dx * 0.577;
      const bool in_core = std::hypot(dx, dy) <= 6.0;
      guchar* p = pixels + y * stride + x * 4;
      if (!in_hexagon) {
        p[0] = p[1] = p[2] = p[3] = 0;
      } else if (in_core) {
        p[0] = 0x33, p[1] = 0x41, p[2] = 0x55, p[3] = 0xff;
      } else {
        p[0] = 0xea, p[1] = 0x58, p[2] = 0x0c, p[3] = 0xff;
      }
    }
  }
  return icon;
}

}  // namespace lumavane::framework
