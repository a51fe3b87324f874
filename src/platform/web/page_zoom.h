// The page's zoom: the steps of Zoom In and Zoom Out, and Ctrl with the
// wheel. The zoom belongs to the web view and lasts as long as it does;
// nothing keeps it for the next start.
#pragma once

using WebKitWebView = struct _WebKitWebView;

namespace platform {

// The level `steps` steps in (> 0) or out (< 0) from `level`, through
// 30% ... 300%; `level` need not be one of them. It goes no further than
// either end, and a level already past that end stays.
double zoomed(double level, int steps);

// Main thread. One step in or out, or back to actual size.
void zoom_in(WebKitWebView* view);
void zoom_out(WebKitWebView* view);
void zoom_to_actual_size(WebKitWebView* view);

// Main thread. The wheel with Ctrl held zooms `view` by the same steps,
// one a notch (a touchpad's smooth scrolling counts a notch for each unit
// it adds up to). The engine would scroll the page with it, so the view
// takes it before the page does.
void zoom_with_ctrl_wheel(WebKitWebView* view);

}  // namespace platform
