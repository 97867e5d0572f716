// The program's icon, drawn rather than shipped: a teal tile with a white "V" over two ledger
// rules.
#include <cairo.h>

#include "platform/gtk/app_window.h"

namespace velquorn::platform::gtk {

// The caller gets its own reference to the pixbuf and must release it; the result is null when the
// surface cannot be converted.
GdkPixbuf* make_icon() {
  constexpr int kSide = 32;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);

  // Rounded tile.
  constexpr double r = 6, s = kSide;
  // Each cairo_arc first draws a straight line from the current point to its own start, so four
  // corner arcs, clockwise from the top right, also give the tile its sides; closing the path adds
  // the top edge.
  cairo_new_sub_path(cr);
  cairo_arc(cr, s - r, r, r, -G_PI / 2, 0);
  cairo_arc(cr, s - r, s - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, s - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x17 / 255.0, 0x6b / 255.0, 0x73 / 255.0);
  cairo_fill(cr);

  // Ledger rules.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_set_line_width(cr, 1.5);
  // Each move starts a separate sub-path, so one stroke draws both rules without joining them.
  for (double y : {22.5, 26.5}) {
    cairo_move_to(cr, 6, y);
    cairo_line_to(cr, 26, y);
  }
  cairo_stroke(cr);

  // The V.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 8.5, 6.5);
  cairo_line_to(cr, 16, 21);
  cairo_line_to(cr, 23.5, 6.5);
  cairo_stroke(cr);

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // The pixels are copied out of the surface, which is why it can be destroyed straight
  // afterwards.
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kSide, kSide);
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace velquorn::platform::gtk
