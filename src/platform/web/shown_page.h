// What a web view's window shows: the page its main frame last committed.
// The engine's own address (webkit_web_view_get_uri) becomes the requested
// address as soon as a load starts, while the page being left stays on
// screen and live until the new one commits, or for good when that load
// fails or is stopped. Every decision that depends on what the user sees
// asks this record instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

using WebKitWebView = struct _WebKitWebView;

namespace platform {

// The record itself, fed by the view's events; plain C++ so that unit tests
// drive it without a display.
class ShownPage {
 public:
  // The shell asked the main frame for a load whose address, as the engine
  // has it, is `uri`. Until that load starts the engine's address is the
  // request's, and the page on screen has not moved.
  void load_requested(std::string uri) { requested_ = std::move(uri); }
  // The main frame began a load; nothing changes on screen yet.
  void load_started();
  // The main frame committed a load of `uri`: from now on it shows.
  void committed(std::string uri);
  // The engine's address changed to `uri`, with a load still going on or
  // not. Taken only when no new page is on its way and it stays on the
  // shown page's origin: a same-document navigation (a fragment,
  // history.pushState) moves the address of the page on screen, nothing else.
  void address_changed(std::string_view uri, bool loading);
  // The web process ended: the view shows nothing.
  void ended();

  // "" before any page has come in and after the web process ended.
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  std::optional<std::string> requested_;
  bool provisional_ = false;
};

// Whether `a` and `b` are addresses with a host on one origin (scheme,
// host and port).
bool same_origin(std::string_view a, std::string_view b);

// Main thread. Keeps the record of `view` for as long as it lives; called
// before anything else connects to the view, so that every handler of the
// same events reads the record already brought up to date. A web process's
// end is taken last, after every other handler has read what was shown.
void keep_shown_page(WebKitWebView* view);

// Main thread. Loads `uri` in the main frame of `view`, telling its record
// first: every load the shell asks for goes through here.
void load_in(WebKitWebView* view, const std::string& uri);

// Main thread. What `view` shows ("" for a view without a record).
std::string shown_page(WebKitWebView* view);

}  // namespace platform
