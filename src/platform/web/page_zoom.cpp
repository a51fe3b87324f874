#include "platform/web/page_zoom.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "platform/glib/main_thread.h"

namespace platform {
namespace {

// The steps of the zoom, smallest first; 1 is actual size.
constexpr std::array<double, 13> Levels{0.3,  0.5, 0.67, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// Levels closer than this are the same step: the engine hands back what
// it was given, and a level set elsewhere may differ in its last digits.
constexpr double SameLevel = 0.005;

void zoom_by(WebKitWebView* view, int steps) {
  assert_main_thread();
  const double now = webkit_web_view_get_zoom_level(view);
  const double next = zoomed(now, steps);
  if (std::abs(next - now) >= SameLevel / 2) webkit_web_view_set_zoom_level(view, next);
}

// The notches that scrolling with Ctrl held has added up to, per view.
struct WheelState {
  double pending = 0;
};

gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  auto* state = static_cast<WheelState*>(data);
  const GdkModifierType held =
      gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  constexpr auto Modifiers = static_cast<GdkModifierType>(
      GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  if ((held & Modifiers) != GDK_CONTROL_MASK) {
    state->pending = 0;
    return FALSE;
  }
  // Wheel up (dy < 0) zooms in, as in every browser.
  state->pending -= dy;
  const double whole = std::trunc(state->pending);
  state->pending -= whole;
  auto* view = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
  if (whole != 0) zoom_by(view, static_cast<int>(whole));
  return TRUE;
}

}  // namespace

double zoomed(double level, int steps) {
  if (steps > 0) {
    for (const double step : Levels)
      if (step > level + SameLevel && --steps == 0) return step;
    return level > Levels.back() ? level : Levels.back();
  }
  if (steps < 0) {
    for (std::size_t i = Levels.size(); i-- > 0;)
      if (Levels[i] < level - SameLevel && ++steps == 0) return Levels[i];
    return level < Levels.front() ? level : Levels.front();
  }
  return level;
}

void zoom_in(WebKitWebView* view) { zoom_by(view, 1); }
void zoom_out(WebKitWebView* view) { zoom_by(view, -1); }

void zoom_to_actual_size(WebKitWebView* view) {
  assert_main_thread();
  webkit_web_view_set_zoom_level(view, 1.0);
}

void zoom_with_ctrl_wheel(WebKitWebView* view) {
  assert_main_thread();
  GtkEventController* wheel = gtk_event_controller_scroll_new(
      static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL));
  gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
  g_signal_connect_data(
      wheel, "scroll", G_CALLBACK(on_scroll), new WheelState,
      [](gpointer data, GClosure*) { delete static_cast<WheelState*>(data); }, GConnectFlags{});
  gtk_widget_add_controller(GTK_WIDGET(view), wheel);
}

}  // namespace platform
