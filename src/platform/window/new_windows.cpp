#include "platform/window/new_windows.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr const char* StateKey = "plotvane-new-windows";

struct NewWindows {
  NavigationHook hook;
  // The link the user chose "Open Link in New Window" for, until the
  // engine asks for its window.
  std::string chosen_in_menu;
};

using SharedState = std::shared_ptr<NewWindows>;

SharedState* shared_state_of(gpointer window) {
  return static_cast<SharedState*>(g_object_get_data(G_OBJECT(window), StateKey));
}

NewWindows* state_of(gpointer window) {
  SharedState* shared = shared_state_of(window);
  return shared ? shared->get() : nullptr;
}

std::string uri_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

void ask(const NewWindows& state, std::string uri, bool by_user) {
  if (!state.hook) return;
  try {
    (void)state.hook(NavigationRequest{std::move(uri), true, by_user});
  } catch (...) {
    // Nothing unwinds into WebKit.
  }
}

// A link whose target no frame has. Ignored, so the engine asks for no
// window after it, and the request is asked once.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer window) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (const NewWindows* state = state_of(window))
    ask(*state, uri_of(action), webkit_navigation_action_is_user_gesture(action) != FALSE);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open and the context menu's item ask for the view directly. The
// item's request carries no user gesture: the user's choice of it, made in
// this process's own menu, stands for one.
WebKitWebView* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer window) {
  NewWindows* state = state_of(window);
  if (!state) return nullptr;
  std::string uri = uri_of(action);
  const bool chosen = !state->chosen_in_menu.empty() && state->chosen_in_menu == uri;
  state->chosen_in_menu.clear();
  ask(*state, std::move(uri), chosen || webkit_navigation_action_is_user_gesture(action));
  return nullptr;
}

struct MenuChoice {
  std::weak_ptr<NewWindows> state;
  std::string uri;
};

void on_menu_item_activated(GSimpleAction*, GVariant*, gpointer data) {
  const auto* choice = static_cast<const MenuChoice*>(data);
  if (auto state = choice->state.lock()) state->chosen_in_menu = choice->uri;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer window) {
  const char* link = webkit_hit_test_result_get_link_uri(hit);
  SharedState* shared = shared_state_of(window);
  if (!link || !shared) return FALSE;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (webkit_context_menu_item_get_stock_action(entry) !=
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW)
      continue;
    // The engine's own action, which goes when the menu does.
    GAction* action = webkit_context_menu_item_get_gaction(entry);
    if (!G_IS_SIMPLE_ACTION(action)) continue;
    g_signal_connect_data(
        action, "activate", G_CALLBACK(on_menu_item_activated), new MenuChoice{*shared, link},
        [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }, GConnectFlags{});
  }
  return FALSE;
}

}  // namespace

void handle_new_windows(WebKitWebView* view, GtkWindow* window, NavigationHook hook) {
  auto* shared = new SharedState(std::make_shared<NewWindows>(NewWindows{std::move(hook), {}}));
  g_object_set_data_full(G_OBJECT(window), StateKey, shared,
                         [](gpointer p) { delete static_cast<SharedState*>(p); });
  g_signal_connect_object(view, "decide-policy", G_CALLBACK(on_decide_policy), window,
                          GConnectFlags{});
  g_signal_connect_object(view, "create", G_CALLBACK(on_create), window, GConnectFlags{});
  g_signal_connect_object(view, "context-menu", G_CALLBACK(on_context_menu), window,
                          GConnectFlags{});
}

}  // namespace platform
