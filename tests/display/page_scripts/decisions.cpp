/*
 * Three RAII observers that tests put on WebKit's navigation and load signals. One records the
 * address of navigation and new-window decisions without answering them, one stops a load as it
 * starts, and one keeps a response undecided until told to go on. Each connects in its constructor
 * and disconnects in its destructor, with `this` as the callback's data, so it acts only while it
 * is in scope.
 */
#include "decisions.h"

#include <algorithm>

namespace display_test {

DecisionLog::DecisionLog() {
  signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  // Detail 0 and a hook rather than a handler: it runs for every web view's emissions, even where
  // a handler's TRUE ends the emission.
  hook_ = g_signal_add_emission_hook(signal_, 0, on_emission, this, nullptr);
}

DecisionLog::~DecisionLog() { g_signal_remove_emission_hook(signal_, hook_); }

bool DecisionLog::saw(const std::string& uri) const {
  return std::ranges::find(uris_, uri) != uris_.end();
}

gboolean DecisionLog::on_emission(GSignalInvocationHint*, guint, const GValue* values,
                                  gpointer self) {
  // `values` holds the emitting view first, so the decision is at 1 and its type at 2.
  auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    static_cast<DecisionLog*>(self)->uris_.emplace_back(uri ? uri : "");
  }
  return TRUE;  // stay installed
}

StopLoadOf::StopLoadOf(WebKitWebView* view, std::string uri) : view_(view), uri_(std::move(uri)) {
  id_ = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

StopLoadOf::~StopLoadOf() { g_signal_handler_disconnect(view_, id_); }

void StopLoadOf::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<StopLoadOf*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  // Only the first start of `uri_` is stopped; a later load of the same address goes through.
  if (event != WEBKIT_LOAD_STARTED || self->stopped_ || !uri || self->uri_ != uri) return;
  self->stopped_ = true;
  webkit_web_view_stop_loading(view);
}

HoldResponseOf::HoldResponseOf(WebKitWebView* view, std::string uri)
    : view_(view), uri_(std::move(uri)) {
  // After the shell's own handler, which leaves responses to the engine.
  id_ = g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

HoldResponseOf::~HoldResponseOf() {
  // Disconnected first, so no new response can be held once the last one is let go.
  g_signal_handler_disconnect(view_, id_);
  release();
}

void HoldResponseOf::release() {
  // Set even when nothing is held: a matching response that comes later then passes straight
  // through.
  released_ = true;
  if (!held_) return;
  webkit_policy_decision_use(held_);
  g_clear_object(&held_);
}

gboolean HoldResponseOf::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<HoldResponseOf*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || self->released_) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (!uri || self->uri_ != uri) return FALSE;
  // A second matching response replaces the first, which is ignored so that it isn't left without
  // an answer.
  if (self->held_) webkit_policy_decision_ignore(self->held_);
  g_clear_object(&self->held_);
  // The reference keeps the decision open after the handler returns; TRUE tells WebKit that the
  // answer comes later.
  self->held_ = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  return TRUE;
}

}  // namespace display_test
