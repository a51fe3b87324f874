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

// Holds the answer to each main-frame response for `uri` as it comes (the
// one a later load replaced is refused), so that load stays provisional, the
// page being left on screen and live, until release() lets the engine's own
// answer go on and holds no more.
class HoldResponseOf {
 public:
  HoldResponseOf(WebKitWebView* view, std::string uri);
  ~HoldResponseOf();
  HoldResponseOf(const HoldResponseOf&) = delete;
  HoldResponseOf& operator=(const HoldResponseOf&) = delete;

  bool holding() const { return held_ != nullptr; }
  void release();

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  WebKitWebView* view_;
  std::string uri_;
  WebKitPolicyDecision* held_ = nullptr;
  bool released_ = false;
  gulong id_ = 0;
};

}  // namespace display_test
