/*
 * Builds windows, each a GTK window around one web view, and gives callers handles that know a
 * window only by its label. build() hangs a WindowState on the GTK window before it connects the
 * handlers here, which find the state again through the window they are passed. Navigations then
 * go to the navigation hook, committed loads to the commit hook, and script calls to the pacer,
 * which holds the reply. Handles look the window up in the core at each use, on the main thread;
 * navigate and set_focus also take calls from other threads and post the work there.
 */
#include "platform/window/window.h"

#include <gdk/wayland/gdkwayland.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <utility>

#include "platform/app/app_core.h"
#include "platform/app/notifications.h"
#include "platform/app/start_up_memory.h"
#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"
#include "platform/web/autoplay.h"
#include "platform/web/call_channel.h"
#include "platform/web/call_pacer.h"
#include "platform/web/media_release.h"
#include "platform/web/page_zoom.h"
#include "platform/web/shown_page.h"
#include "platform/window/download_bar.h"
#include "platform/window/focus_chain.h"
#include "platform/window/fullscreen_notice.h"
#include "platform/window/menu.h"
#include "platform/window/menu_accessibility.h"
#include "platform/window/menu_keys.h"
#include "platform/window/new_windows.h"
#include "platform/window/unresponsive_notice.h"
#include "platform/window/window_icon.h"

namespace platform {
namespace {

constexpr const char* StateKey = "plotvane-window-state";

// Lives as long as the GtkWindow: attached to it, freed when it finalises.
// Signals of the web view and its content manager are connected with the
// window as their receiver, so none outlives it.
struct WindowState {
  // Weak, so a window does not keep the core alive. Handlers lock it at each use: with the core
  // gone, on_call refuses and on_destroy has nothing to remove.
  std::weak_ptr<detail::AppCore> core;
  std::string label;
  NavigationHook navigation_hook;
  CommitHook commit_hook;
  std::vector<std::string> sound_origins;
  // A pointer to a pointer: build() hands the outer one to handle_downloads, so the chooser inside
  // can be replaced later without passing it on again.
  std::shared_ptr<std::shared_ptr<DownloadChooser>> download_chooser =
      std::make_shared<std::shared_ptr<DownloadChooser>>(native_download_chooser());
  std::unique_ptr<CallPacer> calls = std::make_unique<CallPacer>();
};

// Null when the window carries no state; callers check before use.
WindowState* state_of(gpointer window) {
  return static_cast<WindowState*>(g_object_get_data(G_OBJECT(window), StateKey));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer window) {
  // New windows are new_windows.cpp's.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WindowState* state = state_of(window);
  // With no hook the engine's default handling goes on, and use_navigation is not reached, so the
  // sound origins play no part in that navigation.
  if (!state || !state->navigation_hook) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool allowed = false;
  try {
    // The false says the page loads in this window; new_windows.cpp passes true there for the
    // requests it sends to the same hook.
    allowed = state->navigation_hook(NavigationRequest{
        uri ? uri : "", false, webkit_navigation_action_is_user_gesture(action) != FALSE});
  } catch (...) {
    allowed = false;  // a failing hook refuses, it does not unwind into WebKit
  }
  if (allowed)
    use_navigation(decision, uri ? uri : "", state->sound_origins);
  else
    webkit_policy_decision_ignore(decision);
  // TRUE tells the engine that the decision has been taken, whether the load was let through or
  // ignored.
  return TRUE;
}

// "load-changed" is the top-level frame's alone.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  // A load passes through several events; at the commit the new document replaces the old one. A
  // load that fails before that never reaches the hook.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  WindowState* state = state_of(window);
  if (!state || !state->commit_hook) return;
  try {
    state->commit_hook(shown_page(view));
  } catch (...) {
    // Nothing unwinds into WebKit.
  }
}

// Printing is refused; the page's own print() goes through the call channel.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// Returns TRUE on each path, which promises the engine a reply: either one is sent here, or the
// pacer takes hold of it.
gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer window) {
  WindowState* state = state_of(window);
  auto core = state ? state->core.lock() : nullptr;
  if (!core) {
    // The error rejects the promise the page's script is waiting on; without a reply it would stay
    // pending.
    webkit_script_message_reply_return_error_message(reply, refusal_message("").c_str());
    return TRUE;
  }
  // Looked at before full(): a notice that a document has gone makes the pacer forget that
  // document's calls, so it must get through even when no further call would be taken.
  if (auto gone = document_gone(message)) {
    state->calls->forget(*gone);
    auto nothing = adopt_ref(jsc_value_new_null(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, nothing.get());
    return TRUE;
  }
  if (state->calls->full()) {
    webkit_script_message_reply_return_error_message(reply, refusal_message("").c_str());
    return TRUE;
  }
  auto call = read_call(state->label, message);
  // Copied out first, because call is moved into the closure within the same statement that passes
  // the document.
  std::string document = call.document;
  // The closure may run after this handler has returned, so it holds the core weakly and locks it
  // again. The grants are read when the answer is made, not when the message came in; if the core
  // has gone by then, the answer is a refusal.
  state->calls->hold(reply, std::move(document), [core = state->core, call = std::move(call)] {
    auto running = core.lock();
    return running ? answer_read_call(running->context.grants, call) : refusal_message("");
  });
  return TRUE;
}

void on_destroy(GtkWidget* window, gpointer) {
  WindowState* state = state_of(window);
  if (!state) return;
  // The state is still attached at this point, as it is freed only when the window finalises.
  // Removing the label here keeps later lookups by handles from reaching a destroyed window.
  if (auto core = state->core.lock()) core->remove_window(state->label);
}

void on_realize(GtkWidget* window, gpointer) {
  WindowState* state = state_of(window);
  auto core = state ? state->core.lock() : nullptr;
  if (!core) return;
  if (const auto& icon = core->context.window_icon) set_x11_window_icon(GTK_WINDOW(window), *icon);
  describe_menu_bar(window);
}

// What GTK puts above the content, once the window is realised: its own
// title bar where the compositor leaves decorations to the client (mutter,
// weston), and the application's menu bar. Their heights depend on theme
// and font, so they are measured: the default size covers them, and the
// web view, not the window, gets the asked-for size.
int height_above_content(GtkWidget* window, int width) {
  GtkWidget* content = gtk_window_get_child(GTK_WINDOW(window));
  int height = 0;
  for (GtkWidget* child = gtk_widget_get_first_child(window); child;
       child = gtk_widget_get_next_sibling(child)) {
    // Popovers and other natives have surfaces of their own and take no height in the window;
    // hidden children take none either.
    if (child == content || GTK_IS_NATIVE(child) || !gtk_widget_get_visible(child)) continue;
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr,
                       nullptr);
    height += natural;
  }
  return height;
}

// The token of the launch or click that asked lets the compositor raise
// us. On Wayland GTK 4.8 activates with the display's startup id, or else
// with a token of its own making that a compositor may refuse to focus for.
void activate(GtkWindow* window, const std::string& token) {
  // An empty token leaves any startup id as it is, and the window is simply presented.
  if (!token.empty()) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#if GTK_CHECK_VERSION(4, 10, 0)
    // From GTK 4.10 the toplevel activates itself with the token.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // The else after the #endif belongs to whichever of the two ifs is compiled. Here a window not
    // yet realised has no surface, so on Wayland too its token goes to GTK through that else.
    if (GDK_IS_WAYLAND_DISPLAY(display) && surface && GDK_IS_TOPLEVEL(surface))
      gdk_toplevel_set_startup_id(GDK_TOPLEVEL(surface), token.c_str());
#else
    if (GDK_IS_WAYLAND_DISPLAY(display))
      gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
    else
      gtk_window_set_startup_id(window, token.c_str());
  }
  // Last, since presenting is what uses the token set above.
  gtk_window_present(window);
}

// Only constructs the view, and by name: the sanitizer runs' suppressions
// name this frame for what WebKit itself leaks while building a page
// (tests/sanitizers/lsan.supp). No code of ours runs under it.
[[gnu::noinline]] WebKitWebView* construct_web_view(WebKitUserContentManager* manager) {
  // The content manager can be given only at construction, so it cannot be set on a finished view.
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
}

}  // namespace

Status WebViewWindow::navigate(const std::string& uri) const {
  // The request asked for last wins: a load still queued from another
  // thread is dropped when a newer one has been asked for meanwhile, so a
  // queued page cannot replace the page a later request loaded at once.
  std::uint64_t request = 0;
  {
    const std::lock_guard lock(core_->labels_mutex);
    auto it = core_->labels.find(label_);
    if (it == core_->labels.end()) return Error{"no window labelled " + label_};
    // Say a worker's request for page A gets 1 and a main-thread request for page B then gets 2
    // and loads at once. When A's turn comes, 2 is not 1 and A is dropped.
    request = ++it->second;
  }
  if (!on_main_thread()) {
    // Captures copies, as the handle may be gone when this runs. Success here means that the load
    // was queued, not that it took place.
    post_to_main([core = core_, label = label_, uri, request] {
      {
        // The lock covers the comparison alone and is released before the engine is asked to load.
        const std::lock_guard lock(core->labels_mutex);
        auto it = core->labels.find(label);
        if (it == core->labels.end() || it->second != request) return;
      }
      if (const auto* entry = core->find_window(label)) load_in(entry->view, uri);
    });
    return success();
  }
  const auto* entry = core_->find_window(label_);
  if (!entry) return Error{"no window labelled " + label_};
  load_in(entry->view, uri);
  return success();
}

// A page that answers is left by an ordinary navigation. A stuck one has its web process ended
// first, so that the load need not wait on it.
Status WebViewWindow::leave_for(const std::string& uri) const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  if (!entry) return Error{"no window labelled " + label_};
  // The engine reports the end at once; what the failure hooks load then
  // gives way to the load below.
  if (page_stuck(gtk_widget_get_first_child(gtk_window_get_child(entry->window))))
    webkit_web_view_terminate_web_process(entry->view);
  // Takes a new request number, so loads still queued from other threads are dropped as well.
  return navigate(uri);
}

Status WebViewWindow::set_focus() const {
  if (!on_main_thread()) {
    {
      // Off the main thread only the labels are read, under their mutex; find_window is kept for
      // the main thread.
      const std::lock_guard lock(core_->labels_mutex);
      if (!core_->labels.contains(label_)) return Error{"no window labelled " + label_};
    }
    // The result of the queued call is dropped: a caller on another thread hears of an unknown
    // label, but not that the window is hidden or minimised.
    post_to_main([window = *this] { (void)window.set_focus(); });
    return success();
  }
  const auto* entry = core_->find_window(label_);
  if (!entry) return Error{"no window labelled " + label_};
  GtkWindow* window = entry->window;
  // Refused because presenting would show a hidden window, and may restore a minimised one, when
  // the caller asked only for focus.
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return Error{"the window is hidden"};
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_TOPLEVEL(surface) &&
      (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED))
    return Error{"the window is minimised"};
  // The token is spent by the exchange, so the next call finds it empty unless a new one has
  // arrived. The refusals above return before this and leave it in place.
  activate(window, std::exchange(core_->activation_token, {}));
  return success();
}

// Unlike set_focus, this also brings back a hidden or minimised window, and it uses the caller's
// token without touching the one stored in the core.
Status WebViewWindow::present(const std::string& token) const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  if (!entry) return Error{"no window labelled " + label_};
  activate(entry->window, token);
  return success();
}

#if PLOTVANE_TEST_HOOKS
void WebViewWindow::replace_download_chooser(std::shared_ptr<DownloadChooser> chooser) const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  if (WindowState* state = entry ? state_of(entry->window) : nullptr)
    *state->download_chooser = std::move(chooser);
}

std::size_t WebViewWindow::calls_held() const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  const WindowState* state = entry ? state_of(entry->window) : nullptr;
  return state ? state->calls->held() : 0;
}
#endif

std::string WebViewWindow::shown() const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  return entry ? shown_page(entry->view) : std::string();
}

// The engine's active address, which can already name a page whose load has not committed; shown()
// tells what shown_page keeps instead. Empty when there is no window or no address yet.
std::string WebViewWindow::requested_uri() const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  const char* uri = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
  return uri ? uri : "";
}

// Borrowed, not a new reference, and null when the label has no window. Look it up again rather
// than keep it.
GtkWindow* WebViewWindow::gtk_window() const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  return entry ? entry->window : nullptr;
}

WebKitWebView* WebViewWindow::web_view() const {
  assert_main_thread();
  const auto* entry = core_->find_window(label_);
  return entry ? entry->view : nullptr;
}

WebViewWindowBuilder::WebViewWindowBuilder(App app, std::string label, std::string url)
    : app_(std::move(app)), label_(std::move(label)), url_(std::move(url)) {}

WebViewWindowBuilder& WebViewWindowBuilder::title(std::string text) {
  title_ = std::move(text);
  return *this;
}
// The size of the web view, not of the window: build() adds the height of the bars above it.
WebViewWindowBuilder& WebViewWindowBuilder::inner_size(int width, int height) {
  inner_size_ = Size{width, height};
  return *this;
}
WebViewWindowBuilder& WebViewWindowBuilder::min_inner_size(int width, int height) {
  min_inner_size_ = Size{width, height};
  return *this;
}
// Adds to the scripts given before, which are installed in call order; the other setters replace
// the earlier value.
WebViewWindowBuilder& WebViewWindowBuilder::page_script(std::string source) {
  page_scripts_.push_back(std::move(source));
  return *this;
}
// The hook's answer decides for navigations in this window. For new windows it is asked too, but
// its answer is not used, as no second view is made.
WebViewWindowBuilder& WebViewWindowBuilder::on_navigation(NavigationHook hook) {
  navigation_hook_ = std::move(hook);
  return *this;
}
WebViewWindowBuilder& WebViewWindowBuilder::on_main_frame_commit(CommitHook hook) {
  commit_hook_ = std::move(hook);
  return *this;
}
WebViewWindowBuilder& WebViewWindowBuilder::downloads_from(std::string domain) {
  download_domain_ = std::move(domain);
  return *this;
}
WebViewWindowBuilder& WebViewWindowBuilder::notifications_from(std::vector<std::string> origins) {
  notification_origins_ = std::move(origins);
  return *this;
}
WebViewWindowBuilder& WebViewWindowBuilder::sound_from(std::vector<std::string> origins) {
  sound_origins_ = std::move(origins);
  return *this;
}
WebViewWindowBuilder& WebViewWindowBuilder::on_failures(FailureHooks hooks) {
  failure_hooks_ = std::move(hooks);
  return *this;
}

// Good for one window: the hooks, origins and download domain are moved out of the builder. The
// checks come before anything is created, so an error leaves nothing to undo.
Result<WebViewWindow> WebViewWindowBuilder::build() {
  assert_main_thread();
  const auto& core = app_.core();
  if (!core->gtk_app) return Error{"the application is not running"};
  if (label_.empty()) return Error{"a window needs a label"};
  if (core->find_window(label_)) return Error{"a window labelled " + label_ + " exists"};

  // The view takes its own reference to the manager; this one ends with the function. What the
  // manager carries is put in before the view exists, so the first page already meets it.
  auto manager = adopt_ref(webkit_user_content_manager_new());
  install_call_channel(manager.get());
  if (!sound_origins_.empty()) guard_foreign_frames(manager.get(), sound_origins_);
  release_idle_media(manager.get());
  for (const auto& source : page_scripts_) {
    // Runs in the top frame only, not in embedded ones, and before the page's own scripts. The two
    // nulls set no limit on addresses.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    // The manager keeps its own reference to the script.
    webkit_user_script_unref(script);
  }

  auto* view = construct_web_view(manager.get());
  keep_shown_page(view);
  if (core->renderer.webkit_no_compositing)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_application_window_new(core->gtk_app.get());
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  if (!title_.empty()) gtk_window_set_title(GTK_WINDOW(window), title_.c_str());
  // The layers nest: the view inside the fullscreen notice's widget, and that inside the overlay
  // of the unresponsive notice, which therefore lies above both.
  GtkWidget* with_notice = with_fullscreen_notice(view);
  GtkWidget* page = with_unresponsive_notice(view, with_notice);
  gtk_widget_set_vexpand(page, TRUE);
  GtkWidget* download_bar =
      new_download_bar(GTK_WIDGET(view), [renderer = core->renderer](GAppLaunchContext* context) {
        keep_from_launched(renderer, context);
      });
  // The page first: leave_for finds its notice there.
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(content), page);
  gtk_box_append(GTK_BOX(content), download_bar);
  gtk_window_set_child(GTK_WINDOW(window), content);
  handle_window_fullscreen(GTK_WINDOW(window), with_notice);
  keep_focus_in_reach(GTK_WINDOW(window), view, unresponsive_notice_in(page), download_bar);

  // Filled by position, so the order of the first five fields counts; the chooser and the pacer
  // keep their defaults.
  auto* state = new WindowState{core->weak_from_this(), label_, std::move(navigation_hook_),
                                std::move(commit_hook_), std::move(sound_origins_)};
  g_object_set_data_full(G_OBJECT(window), StateKey, state,
                         [](gpointer p) { delete static_cast<WindowState*>(p); });

  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  // Connected after the default handler, so that the window's surface exists when on_realize sets
  // the icon.
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), nullptr);
  handle_menu_keys(GTK_WINDOW(window));
  bind_keys_after_page(GTK_WINDOW(window));
  zoom_with_ctrl_wheel(view);

  // Asked of the view, so GTK adds the bars' heights to the window's minimum by itself and nothing
  // needs measuring.
  if (min_inner_size_)
    gtk_widget_set_size_request(GTK_WIDGET(view), min_inner_size_->width, min_inner_size_->height);
  g_signal_connect_object(view, "decide-policy", G_CALLBACK(on_decide_policy), window,
                          GConnectFlags{});
  g_signal_connect_object(view, "load-changed", G_CALLBACK(on_load_changed), window,
                          GConnectFlags{});
  handle_downloads(view, GTK_WINDOW(window), std::move(download_domain_), state->download_chooser,
                   download_shelf(download_bar));
  // Passes the state's hook, since the builder's own has been moved from by now.
  handle_new_windows(view, GTK_WINDOW(window), state->navigation_hook);
  g_signal_connect_object(view, "print", G_CALLBACK(on_print), window, GConnectFlags{});
  // The detail after the colons limits on_call to messages sent to this one handler. It is
  // connected before load_in, so the first page's calls find it.
  const std::string call_signal =
      std::string("script-message-with-reply-received::") + CallChannelHandler;
  g_signal_connect_object(manager.get(), call_signal.c_str(), G_CALLBACK(on_call), window,
                          GConnectFlags{});

  watch_failures(GTK_WINDOW(window), view, std::move(failure_hooks_));
  handle_notifications(core, label_, GTK_WINDOW(window), view, std::move(notification_origins_));

  // Registered before the load starts, so a hook that the load sets off can already find the
  // window by its label.
  core->add_window(label_, detail::WindowEntry{GTK_WINDOW(window), view});
  // The page loads while GTK realises the window: the web process starts now.
  load_in(view, url_);
  release_start_up_heap_after_first_load(view);

  if (inner_size_) {
    // The application window adds its menu bar, and GTK its title bar,
    // only once realised.
    gtk_widget_realize(window);
    // For an inner size of 800 by 600 under a title bar of 37 and a menu bar of 25, the default
    // size is 800 by 662, which leaves the view its 600.
    gtk_window_set_default_size(
        GTK_WINDOW(window), inner_size_->width,
        inner_size_->height + height_above_content(window, inner_size_->width));
  }
  gtk_window_present(GTK_WINDOW(window));
  // The handle holds the core and the label, not the window, so using it after the window has
  // closed gives an error, a null or an empty string.
  return WebViewWindow(core, label_);
}

}  // namespace platform
