// Windows that hold one web view, built by label and looked up by label.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/glib/result.h"
#include "platform/web/downloads.h"
#include "platform/web/load_failures.h"

using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

// What a page asks the web view to open.
struct NavigationRequest {
  std::string uri;
  // In a window of its own: a link whose target no frame has ("_blank"),
  // window.open, the context menu's "Open Link in New Window". The web
  // view never makes a second view; the hook decides where it goes.
  bool new_window = false;
  // Asked for while the user clicked or typed in the page (the engine's
  // user gesture), or chosen by the user in the web view's context menu.
  bool by_user = false;
};

// For a navigation, answers whether the web view may load `request.uri`
// (true) or must refuse it; for a new window the answer is not read.
// Asked for the requests of every frame: WebKit does not say which frame
// asked.
using NavigationHook = std::function<bool(const NavigationRequest& request)>;
// Told the address of each load the top-level frame commits, once the
// window's record of what it shows has it.
using CommitHook = std::function<void(const std::string& uri)>;

struct Size {
  int width = 0;
  int height = 0;
};

// A handle by label: it keeps no window alive, and every call looks the
// window up again, doing nothing once it is gone.
class WebViewWindow {
 public:
  WebViewWindow(std::shared_ptr<detail::AppCore> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }

  // Any thread; from another thread the load is queued to the main loop.
  Status navigate(const std::string& uri) const;

  // Main thread. As navigate, but a page that does not answer is ended
  // first: a stuck web process would never take the load.
  Status leave_for(const std::string& uri) const;

  // Any thread. Brings the window to the front with the activation token of
  // the latest launch, when there is one; does nothing while the window is
  // minimised or hidden.
  Status set_focus() const;

  // Main thread. Raises and focuses the window, minimised or not, with
  // `token` from the desktop when it gave one (a notification's click).
  Status present(const std::string& token) const;

  // Main thread. The page the window shows: the top frame's last committed
  // load (platform/web/shown_page.h); "" before any page has come in, after
  // the web process ended, and once the window is gone. Ask this, never the
  // engine's address, whatever depends on what the user sees.
  std::string shown() const;

  // Main thread. The engine's address of the top frame: the address of the
  // latest load asked for from the moment it starts, whether or not it ever
  // comes in; "" after the web process ended and once the window is gone.
  std::string requested_uri() const;

  // Main thread; null once the window is gone.
  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const;

#if PLOTVANE_TEST_HOOKS
  // Main thread. Test builds answer the save dialog themselves.
  void replace_download_chooser(std::shared_ptr<DownloadChooser> chooser) const;
  // Main thread. How many page calls the window holds unanswered.
  std::size_t calls_held() const;
#endif

 private:
  std::shared_ptr<detail::AppCore> core_;
  std::string label_;
};

class WebViewWindowBuilder {
 public:
  WebViewWindowBuilder(App app, std::string label, std::string url);

  WebViewWindowBuilder& title(std::string text);
  // Sizes of the web view's area, in logical pixels; the menu bar comes on top.
  WebViewWindowBuilder& inner_size(int width, int height);
  WebViewWindowBuilder& min_inner_size(int width, int height);
  // Runs at the start of every document of the top-level frame, before the
  // page's own scripts, in the order added.
  WebViewWindowBuilder& page_script(std::string source);
  // Consulted for every navigation and every new-window request, each once.
  WebViewWindowBuilder& on_navigation(NavigationHook hook);
  WebViewWindowBuilder& on_main_frame_commit(CommitHook hook);
  // Offers downloads asked for by pages of `domain` and its subdomains in a
  // save dialog; without it, every download is refused.
  WebViewWindowBuilder& downloads_from(std::string domain);
  // Lets pages of these origins ("https://host") show desktop notifications,
  // granted from their first script on; every other page is denied. Without
  // it, every page is denied.
  WebViewWindowBuilder& notifications_from(std::vector<std::string> origins);
  // Lets pages of these origins play sound without a gesture; their frames
  // of other origins, and every other page, keep the engine's default.
  WebViewWindowBuilder& sound_from(std::vector<std::string> origins);
  // Told of failed loads of the top frame, the end of the web process and
  // the network coming back. While the web process does not answer, the
  // window itself offers to wait or to reload.
  WebViewWindowBuilder& on_failures(FailureHooks hooks);

  // Main thread.
  Result<WebViewWindow> build();

 private:
  App app_;
  std::string label_;
  std::string url_;
  std::string title_;
  std::optional<Size> inner_size_;
  std::optional<Size> min_inner_size_;
  std::vector<std::string> page_scripts_;
  NavigationHook navigation_hook_;
  CommitHook commit_hook_;
  std::string download_domain_;
  std::vector<std::string> notification_origins_;
  std::vector<std::string> sound_origins_;
  FailureHooks failure_hooks_;
};

}  // namespace platform
