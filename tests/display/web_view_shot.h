// The web view as it is on screen, for tests that look at its pixels.
#pragma once

#include <gdk/gdk.h>
#include <webkit/webkit.h>

#include <array>
#include <cstddef>
#include <vector>

#include "shell_fixture.h"

namespace display_test {

// cairo's ARGB32, in memory B, G, R, A; device pixels.
struct Shot {
  int width = 0, height = 0;
  std::vector<guchar> pixels;
  std::array<int, 3> at(int x, int y) const {
    const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[2], p[1], p[0]};
  }
};

inline Shot snapshot(WebKitWebView* view) {
  struct Taken {
    bool done = false;
    GdkTexture* texture = nullptr;
  } taken;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Taken*>(data);
        out->texture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        out->done = true;
      },
      &taken);
  wait_until([&] { return taken.done; });
  Shot shot;
  if (!taken.texture) return shot;
  shot.width = gdk_texture_get_width(taken.texture);
  shot.height = gdk_texture_get_height(taken.texture);
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height * 4);
  gdk_texture_download(taken.texture, shot.pixels.data(), static_cast<gsize>(shot.width) * 4);
  g_object_unref(taken.texture);
  return shot;
}

}  // namespace display_test
