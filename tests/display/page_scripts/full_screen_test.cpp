// A page that takes the window full screen: the user is told how to leave;
// a page that asks to lock the pointer is refused.
#include <gdk/wayland/gdkwayland.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <wayland-client.h>
#include <webkit/webkit.h>

#include <csignal>
#include <string>

#include "config/build_config.h"
#include "page_driver.h"
#include "platform/window/fullscreen_notice.h"
#include "platform/window/window.h"
#include "pointer.h"
#include "shell_fixture.h"

namespace {

using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

const std::string Page = std::string(config::ServiceOrigin) + "/about";

using display_test::find_named;

// A full-size button that runs `action` when clicked, as a page's would.
void show_button(ShellSession& s, const std::string& action) {
  s.page.json(
      "(() => { const b = document.createElement('button'); b.id = 'go';"
      " b.style = 'position:fixed;left:0;top:0;width:100%;height:100%'; b.textContent = 'go';"
      " b.onclick = () => { " +
      action + " }; document.body.appendChild(b); return 1; })()");
}

// Resolves once the page itself is full screen.
constexpr const char* PageIsFullScreen =
    "await (document.fullscreenElement ? Promise.resolve() : new Promise(r =>"
    " document.addEventListener('fullscreenchange', r, {once: true}))),"
    " document.fullscreenElement !== null";

TEST(FullScreen, APageTakingItShowsHowToLeave) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(Page));
    GtkWindow* window = s.app.window("main")->gtk_window();
    GtkWidget* notice = find_named(GTK_WIDGET(window), platform::FullscreenNoticeName);
    ASSERT_TRUE(notice);
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(notice)));
    EXPECT_FALSE(gtk_widget_get_visible(notice)) << "a hidden notice stays out of the tree";
    // Asked for by a script the test runs, which the engine counts as the
    // user's gesture. A click on a button of the page asks the same way,
    // but under a heavily loaded machine the engine now and then refused
    // that click's activation ("without transient activation") although
    // the page had the click; the window's side is the same either way.
    s.page.json("(document.documentElement.requestFullscreen(), 1)");
    // The notice comes with the request, before the page is full screen.
    EXPECT_TRUE(wait_until([&] { return gtk_revealer_get_reveal_child(GTK_REVEALER(notice)); }));
    ASSERT_EQ(s.page.json(PageIsFullScreen), "true");
    GtkWidget* status = gtk_revealer_get_child(GTK_REVEALER(notice));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(status)),
              GTK_ACCESSIBLE_ROLE_STATUS);
    GtkWidget* label = gtk_widget_get_first_child(status);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), platform::FullscreenNoticeText);
    s.page.json("document.exitFullscreen()");
    EXPECT_TRUE(wait_until(
        [&] { return !gtk_window_is_fullscreen(window) && !gtk_widget_get_visible(notice); }));
  });
}

// Holds the Wayland compositor still (SIGSTOP by the process id at the
// other end of GDK's connection, which with-display started) until
// resume() or the end of the scope.
class HeldCompositor {
 public:
  HeldCompositor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_WAYLAND_DISPLAY(display)) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) pid_ = peer.pid;
  }
  ~HeldCompositor() { resume(); }
  HeldCompositor(const HeldCompositor&) = delete;
  HeldCompositor& operator=(const HeldCompositor&) = delete;

  bool found() const { return pid_ > 0; }
  void hold() {
    if (found() && kill(pid_, SIGSTOP) == 0) held_ = true;
  }
  void resume() {
    if (held_) kill(pid_, SIGCONT);
    held_ = false;
  }

 private:
  pid_t pid_ = 0;
  bool held_ = false;
};

// The page leaves full screen before the compositor has answered its
// request (a busy desktop): when the grant comes, the window goes back to
// how it was, and the notice stays away.
TEST(FullScreen, APageLeavingBeforeTheDesktopGrantsItLeavesTheWindowAsItWas) {
  with_shell([](ShellSession& s) {
    HeldCompositor compositor;
    if (!compositor.found())
      GTEST_SKIP() << "holds the compositor back through its Wayland connection; under X11 "
                      "the request goes to the X server, which the test cannot hold";
    ASSERT_TRUE(s.page.load(Page));
    GtkWindow* window = s.app.window("main")->gtk_window();
    GtkWidget* notice = find_named(GTK_WIDGET(window), platform::FullscreenNoticeName);
    ASSERT_TRUE(notice);
    struct Seen {
      HeldCompositor* compositor;
      bool entered = false;
      bool left = false;
      int window_changes = 0;
      int shown_after_leaving = 0;
    } seen{&compositor};
    // Held as the request is made: the engine asks the window after this.
    g_signal_connect(s.page.view(), "enter-fullscreen",
                     G_CALLBACK(+[](WebKitWebView*, Seen* seen) -> gboolean {
                       seen->entered = true;
                       seen->compositor->hold();
                       return FALSE;
                     }),
                     &seen);
    g_signal_connect(s.page.view(), "leave-fullscreen",
                     G_CALLBACK(+[](WebKitWebView*, Seen* seen) -> gboolean {
                       seen->left = true;
                       return FALSE;
                     }),
                     &seen);
    g_signal_connect(
        window, "notify::fullscreened",
        G_CALLBACK(+[](GtkWindow*, GParamSpec*, Seen* seen) { ++seen->window_changes; }), &seen);
    g_signal_connect(notice, "notify::reveal-child",
                     G_CALLBACK(+[](GtkRevealer* notice, GParamSpec*, Seen* seen) {
                       if (seen->left && gtk_revealer_get_reveal_child(notice))
                         ++seen->shown_after_leaving;
                     }),
                     &seen);
    // Scripts the test runs count as the user's gesture.
    s.page.json("(document.documentElement.requestFullscreen(), 1)");
    ASSERT_TRUE(wait_until([&] { return seen.entered; }));
    ASSERT_EQ(s.page.json(PageIsFullScreen), "true");
    s.page.json("document.exitFullscreen()");
    ASSERT_TRUE(wait_until([&] { return seen.left; }));
    EXPECT_FALSE(gtk_window_is_fullscreen(window));
    compositor.resume();
    // The grant lands and is undone; the notice, fading out since the page
    // left, does not come back.
    EXPECT_TRUE(wait_until([&] {
      return seen.window_changes >= 2 && !gtk_window_is_fullscreen(window) &&
             !gtk_widget_get_visible(notice);
    })) << seen.window_changes
        << " changes of the window's full screen";
    EXPECT_EQ(seen.shown_after_leaving, 0);
    g_signal_handlers_disconnect_by_data(s.page.view(), &seen);
    g_signal_handlers_disconnect_by_data(notice, &seen);
    g_signal_handlers_disconnect_by_data(window, &seen);
  });
}

TEST(PointerLock, IsRefused) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(Page));
    // The listeners go in before the click so that neither outcome can be missed; null stands for
    // no answer yet.
    s.page.json(
        "(() => { window.lockResult = null;"
        " document.addEventListener('pointerlockchange', () => window.lockResult = 'locked');"
        " document.addEventListener('pointerlockerror', () => window.lockResult = 'refused');"
        " return 1; })()");
    show_button(s, "document.body.requestPointerLock();");
    ASSERT_TRUE(display_test::click_element(s.page, "go"));
    // Results come back as JSON text: null reads as the bare word, while a string keeps its
    // quotes, hence the escaped quotes in the next check.
    EXPECT_TRUE(wait_until([&] { return s.page.json("window.lockResult") != "null"; }));
    EXPECT_EQ(s.page.json("window.lockResult"), "\"refused\"");
    EXPECT_EQ(s.page.json("document.pointerLockElement === null"), "true");
  });
}

}  // namespace
