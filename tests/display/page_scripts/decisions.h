// What the main web view was asked to decide and to load, seen from the
// test without touching the shell's own handlers.
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace display_test {

// Records the address of every navigation decision of any web view, from
// the start of the signal's emission: once an address is recorded and the
// main loop has come back, the shell has decided it.
class DecisionLog {
 public:
  DecisionLog();
  ~DecisionLog();
  DecisionLog(const DecisionLog&) = delete;
  DecisionLog& operator=(const DecisionLog&) = delete;

  bool saw(const std::string& uri) const;

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer self);
  std::vector<std::string> uris_;
  guint signal_ = 0;
  gulong hook_ = 0;
};

// Stops the main frame's load of `uri` as it starts, as a page that calls
// window.stop() then would: the page being left stays on screen with its
// frames, and the stopped page never commits.
class StopLoadOf {
 public:
  StopLoadOf(WebKitWebView* view, std::string uri);
  ~StopLoadOf();
  StopLoadOf(const StopLoadOf&) = delete;
  StopLoadOf& operator=(const StopLoadOf&) = delete;

  bool stopped() const { return stopped_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  WebKitWebView* view_;
  std::string uri_;
  bool stopped_ = false;
  gulong id_ = 0;
};

}  // namespace display_test
