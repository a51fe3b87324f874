// Focus rings as WCAG 2.2's focus appearance asks for them, read from
// pixels: of a web view (web_view_shot.h) or of a GTK widget as it draws.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "shell_fixture.h"
#include "web_view_shot.h"

namespace display_test {

// WCAG 2.2's relative luminance and contrast ratio of sRGB colours.
inline double luminance(const std::array<int, 3>& rgb) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    double c = rgb[i] / 255.0;
    c = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    sum += weights[i] * c;
  }
  return sum;
}

inline double contrast(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
};

// The pixels the focus changed around `box` (its ring) that differ by 3:1
// or more from what was there without it: WCAG 2.2's focus appearance asks
// for at least the area of a 2 CSS pixel perimeter.
inline void expect_ring(const Shot& before, const Shot& after, const Rect& box, double scale,
                        const std::string& what) {
  ASSERT_EQ(before.width, after.width);
  const double margin = 12;
  const int x0 = std::max(0, static_cast<int>((box.left - margin) * scale));
  const int y0 = std::max(0, static_cast<int>((box.top - margin) * scale));
  const int x1 = std::min(after.width, static_cast<int>((box.left + box.width + margin) * scale));
  const int y1 = std::min(after.height, static_cast<int>((box.top + box.height + margin) * scale));
  long strong = 0;
  double weakest = 100;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (before.at(x, y) == after.at(x, y)) continue;
      const double ratio = contrast(before.at(x, y), after.at(x, y));
      if (ratio >= 3)
        ++strong;
      else
        weakest = std::min(weakest, ratio);
    }
  const double needed = 2 * 2 * (box.width + box.height) * scale * scale;
  EXPECT_GE(static_cast<double>(strong), needed)
      << what << ": ring pixels of 3:1 or more; the weakest change was " << weakest << ":1";
}

// After its next frame is drawn: what GTK draws is a frame late.
inline void wait_for_frame(GtkWidget* widget) {
  bool drawn = false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  const gulong id = g_signal_connect_swapped(clock, "after-paint",
                                             G_CALLBACK(+[](bool* flag) { *flag = true; }), &drawn);
  gtk_widget_queue_draw(widget);
  wait_until([&] { return drawn; });
  g_signal_handler_disconnect(clock, id);
}

// `widget` as GTK draws it, in logical pixels.
inline Shot widget_shot(GtkWidget* widget) {
  wait_for_frame(widget);
  Shot shot;
  shot.width = gtk_widget_get_width(widget);
  shot.height = gtk_widget_get_height(widget);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, shot.width, shot.height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  if (!node) return shot;
  graphene_rect_t bounds;
  graphene_rect_init(&bounds, 0, 0, static_cast<float>(shot.width),
                     static_cast<float>(shot.height));
  GdkTexture* texture = gsk_renderer_render_texture(
      gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &bounds);
  gsk_render_node_unref(node);
  shot.width = gdk_texture_get_width(texture);
  shot.height = gdk_texture_get_height(texture);
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height * 4);
  gdk_texture_download(texture, shot.pixels.data(), static_cast<gsize>(shot.width) * 4);
  g_object_unref(texture);
  return shot;
}

}  // namespace display_test
