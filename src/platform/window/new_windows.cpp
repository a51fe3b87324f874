#include "platform/window/new_windows.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

constexpr const char* StateKey = "plotvane-new-windows";

struct NewWindows {
  NavigationHook hook;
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

// window.open asks for the view directly.
WebKitWebView* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer window) {
  if (const NewWindows* state = state_of(window))
    ask(*state, uri_of(action), webkit_navigation_action_is_user_gesture(action) != FALSE);
  return nullptr;
}

struct MenuChoice {
  std::weak_ptr<NewWindows> state;
  std::string uri;
};

void on_menu_item_activated(GSimpleAction*, GVariant*, gpointer data) {
  const auto* choice = static_cast<const MenuChoice*>(data);
  if (auto state = choice->state.lock()) ask(*state, choice->uri, true);
}

// The engine's "Open Link in New Window" asks for the window with no user
// gesture, and how its item is activated is the engine's own business
// (newer releases give the item an action with no signal at all). The
// shell's own item in its place is chosen in this process, by the user,
// and asks for the link itself.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer window) {
  const char* link = webkit_hit_test_result_get_link_uri(hit);
  SharedState* shared = shared_state_of(window);
  if (!link || !shared) return FALSE;
  guint position = 0;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next, ++position) {
    auto* stock = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (webkit_context_menu_item_get_stock_action(stock) !=
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW)
      continue;
    auto action = adopt_ref(g_simple_action_new("plotvane-open-link-in-new-window", nullptr));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_menu_item_activated), new MenuChoice{*shared, link},
        [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }, GConnectFlags{});
    // Translators: in the menu of a link in the page.
    const char* label = _("Open Link in New _Window");
    webkit_context_menu_remove(menu, stock);
    webkit_context_menu_insert(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, nullptr),
        static_cast<gint>(position));
    break;
  }
  return FALSE;
}

}  // namespace

void handle_new_windows(WebKitWebView* view, GtkWindow* window, NavigationHook hook) {
  auto* shared = new SharedState(std::make_shared<NewWindows>(NewWindows{std::move(hook)}));
  g_object_set_data_full(G_OBJECT(window), StateKey, shared,
                         [](gpointer p) { delete static_cast<SharedState*>(p); });
  g_signal_connect_object(view, "decide-policy", G_CALLBACK(on_decide_policy), window,
                          GConnectFlags{});
  g_signal_connect_object(view, "create", G_CALLBACK(on_create), window, GConnectFlags{});
  g_signal_connect_object(view, "context-menu", G_CALLBACK(on_context_menu), window,
                          GConnectFlags{});
}

}  // namespace platform
