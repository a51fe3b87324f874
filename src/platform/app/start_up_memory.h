// Start-up leaves the UI process with megabytes of freed heap (font
// matching and styling for the first frames free what they allocated),
// which malloc keeps unless asked to give it back.
#pragma once

using WebKitWebView = struct _WebKitWebView;

namespace platform {

// Main thread. A second after the view's first load has finished (once its
// first frames are drawn), hands the UI process's freed heap back to the
// system: about 13 MiB of a start, all of it freed by then.
void release_start_up_heap_after_first_load(WebKitWebView* view);

}  // namespace platform
