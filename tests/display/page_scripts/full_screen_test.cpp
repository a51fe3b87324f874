// A page that takes the window full screen: the user is told how to leave;
// a page that asks to lock the pointer is refused.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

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

TEST(FullScreen, APageTakingItShowsHowToLeave) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(Page));
    GtkWidget* notice =
        find_named(GTK_WIDGET(s.app.window("main")->gtk_window()), platform::FullscreenNoticeName);
    ASSERT_TRUE(notice);
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(notice)));
    EXPECT_FALSE(gtk_widget_get_visible(notice)) << "a hidden notice stays out of the tree";
    show_button(s, "document.documentElement.requestFullscreen();");
    ASSERT_TRUE(display_test::click_element(s.page, "go"));
    EXPECT_TRUE(wait_until([&] { return gtk_revealer_get_reveal_child(GTK_REVEALER(notice)); }));
    GtkWidget* status = gtk_revealer_get_child(GTK_REVEALER(notice));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(status)),
              GTK_ACCESSIBLE_ROLE_STATUS);
    GtkWidget* label = gtk_widget_get_first_child(status);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), platform::FullscreenNoticeText);
    s.page.json("document.exitFullscreen()");
    EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(notice); }));
  });
}

TEST(PointerLock, IsRefused) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(Page));
    s.page.json(
        "(() => { window.lockResult = null;"
        " document.addEventListener('pointerlockchange', () => window.lockResult = 'locked');"
        " document.addEventListener('pointerlockerror', () => window.lockResult = 'refused');"
        " return 1; })()");
    show_button(s, "document.body.requestPointerLock();");
    ASSERT_TRUE(display_test::click_element(s.page, "go"));
    EXPECT_TRUE(wait_until([&] { return s.page.json("window.lockResult") != "null"; }));
    EXPECT_EQ(s.page.json("window.lockResult"), "\"refused\"");
    EXPECT_EQ(s.page.json("document.pointerLockElement === null"), "true");
  });
}

}  // namespace
