// Notices that come and go over the web view: while hidden, a notice is
// neither in the accessible tree nor in the focus chain.
#pragma once

using GtkOverlay = struct _GtkOverlay;
using GtkRevealer = struct _GtkRevealer;

namespace platform {

// Main thread. `notice` becomes one of `overlay`'s, hidden until revealed.
void add_notice(GtkOverlay* overlay, GtkRevealer* notice);
// Main thread. `notice` is hidden now, and again each time it has been
// concealed (any revealer that comes and goes, in an overlay or not).
void hide_when_concealed(GtkRevealer* notice);
// Main thread. Reveals or hides `notice`; hidden, it is taken out of view
// once its transition has ended.
void reveal_notice(GtkRevealer* notice, bool shown);

}  // namespace platform
