// Web notifications of a web view as the desktop's own, sent through the
// application (GNotification), for pages of a few origins only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

namespace detail {
struct AppCore;
}

// At most `limit` admissions in any `period_us` microseconds; what comes
// beyond is refused, not queued, so a flood never reaches the desktop late.
class RateBound {
 public:
  RateBound(std::size_t limit, std::int64_t period_us) : limit_(limit), period_us_(period_us) {}
  bool admit(std::int64_t now_us);

 private:
  std::size_t limit_;
  std::int64_t period_us_;
  std::deque<std::int64_t> admitted_;
};

// A page's title or body as the desktop is given it: valid UTF-8, at most
// `max_characters` characters (the cut marked with an ellipsis) on at most
// `max_lines` lines, with no control character and none of the
// bidirectional controls and marks that can make text read in another
// order than it was written ("gnp.exe" shown as "exe.png").
std::string notification_text(std::string_view text, std::size_t max_characters,
                              std::size_t max_lines);

// The text of a notification body as the server will read it: escaped when
// the server takes markup, as-is otherwise.
std::string body_text(const std::string& body, bool server_reads_markup);

// Main thread. Pages of `origins` ("https://host") may show notifications
// from their first script on, without a prompt; every other page and frame
// is denied without one. Each notification becomes a desktop notification
// of the application; a click on it presents the window and tells the page.
// The window's notifications are withdrawn when it goes.
void handle_notifications(const std::shared_ptr<detail::AppCore>& core, const std::string& label,
                          GtkWindow* window, WebKitWebView* view, std::vector<std::string> origins);

}  // namespace platform
