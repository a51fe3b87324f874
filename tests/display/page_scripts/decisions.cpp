#include "decisions.h"

#include <algorithm>

namespace display_test {

DecisionLog::DecisionLog() {
  signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  hook_ = g_signal_add_emission_hook(signal_, 0, on_emission, this, nullptr);
}

DecisionLog::~DecisionLog() { g_signal_remove_emission_hook(signal_, hook_); }

bool DecisionLog::saw(const std::string& uri) const {
  return std::ranges::find(uris_, uri) != uris_.end();
}

gboolean DecisionLog::on_emission(GSignalInvocationHint*, guint, const GValue* values,
                                  gpointer self) {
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
  if (event != WEBKIT_LOAD_STARTED || self->stopped_ || !uri || self->uri_ != uri) return;
  self->stopped_ = true;
  webkit_web_view_stop_loading(view);
}

}  // namespace display_test
