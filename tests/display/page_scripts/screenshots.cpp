// Pictures of what a person sees in the main window, for reviewers: the
// chart page, a service page with the back-to-chart button, the waiting
// page, the error page in each of its cases, the notice over a page that
// stopped answering, the download bar, and the About window with the icon. Run by
// scripts/screenshots; not a test of its own.
//
//   display_page_script_screenshots --out=DIR
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "addresses.h"
#include "config/build_config.h"
#include "download_fixture.h"
#include "failure_driver.h"
#include "page_driver.h"
#include "platform/window/download_bar.h"
#include "platform/window/window.h"
#include "pointer.h"
#include "shell_fixture.h"

namespace {

using namespace std::chrono_literals;
using display_test::PageDriver;
using display_test::ShellSession;

std::filesystem::path out_dir = "build/screenshots";

// Waits until the page has drawn two frames and the window has shown them,
// then has the display server give the window's pixels, menu bar included
// (tests/display/desktop: in device pixels, so at scale 2 twice the size).
// A desktop that cannot name windows (mutter) gives its whole screen, as
// it drew it: the window with the title bar GTK draws there.
void shoot_window(GtkWindow* window, const std::string& name) {
  const std::string file_name = (out_dir / name).string();
  if (display_test::desktop({"can", "name-windows"}) != "yes") {
    ASSERT_TRUE(display_test::desktop({"screen", file_name})) << "no screenshot of " << name;
    std::printf("screenshot: %s\n", file_name.c_str());
    return;
  }
  const std::string id = display_test::desktop_id(window);
  ASSERT_FALSE(id.empty()) << "the desktop does not show the window";
  const std::string file = (out_dir / name).string();
  ASSERT_TRUE(display_test::desktop({"screenshot", id, file})) << "no screenshot of " << name;
  std::printf("screenshot: %s\n", file.c_str());
}

// A stuck page cannot say it has drawn: then only the window is waited for.
void shoot(PageDriver& page, const std::string& name, bool page_answers = true) {
  if (page_answers) {
    ASSERT_EQ(
        display_test::run_js(
            page.view(),
            "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));"
            " return 'drawn';"),
        "drawn");
  }
  page.let_timers_run(300ms);  // the compositor's present, which the page cannot see
  shoot_window(GTK_WINDOW(gtk_widget_get_native(GTK_WIDGET(page.view()))), name);
}

TEST(Screenshots, ChartServicePageAndWaitingPage) {
  std::filesystem::create_directories(out_dir);
  display_test::with_shell([](ShellSession& s) {
    // The window opened on the chart page.
    shoot(s.page, "chart.png");

    ASSERT_TRUE(s.page.load("https://" + std::string(config::ServiceHost) + "/about"));
    ASSERT_TRUE(display_test::wait_until(
        [&] { return s.page.json("!!document.getElementById('pv-shell-back')") == "true"; }));
    shoot(s.page, "service-page-with-back-button.png");

    ASSERT_TRUE(s.page.load(std::string(config::WaitingPageUrl)));
    shoot(s.page, "waiting-page.png");

    // The window icon as the shell draws it itself: the About window's logo.
    g_action_group_activate_action(G_ACTION_GROUP(s.app.gtk_application()), "about", nullptr);
    GtkWindow* about = nullptr;
    ASSERT_TRUE(display_test::wait_until([&] {
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; !about && i < g_list_model_get_n_items(toplevels); ++i) {
        GObject* window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (GTK_IS_ABOUT_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window)))
          about = GTK_WINDOW(window);
        g_object_unref(window);
      }
      return about != nullptr;
    }));
    s.page.let_timers_run(300ms);  // its first frame on screen
    shoot_window(about, "about-with-icon.png");
    gtk_window_destroy(about);
  });
}

TEST(Screenshots, ErrorPagesAndTheUnresponsiveNotice) {
  std::filesystem::create_directories(out_dir);
  display_test::with_shell_offline([](display_test::OfflineSession& s) {
    ASSERT_TRUE(s.page.run_to_load([] {}, display_test::error_page("offline")));
    shoot(s.page, "error-offline.png");
  });
  display_test::with_shell([](ShellSession& s) {
    const std::string deep = "https://deep." + std::string(config::ServiceHost) + "/about";
    ASSERT_TRUE(s.page.run_to_load([&] { webkit_web_view_load_uri(s.page.view(), deep.c_str()); },
                                   display_test::error_page("not-secure")));
    shoot(s.page, "error-not-secure.png");

    ASSERT_TRUE(s.page.load(std::string(config::ChartUrl)));
    ASSERT_TRUE(s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); },
                                   [](const std::string& uri) { return uri == config::ChartUrl; }));
    ASSERT_TRUE(s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); },
                                   display_test::error_page("crashed")));
    shoot(s.page, "error-crashed.png");

    // The finish page's failure, as the shell shows it.
    ASSERT_TRUE(s.page.load(std::string(config::ErrorPageUrl) + "?what=signin"));
    shoot(s.page, "error-signin.png");

    ASSERT_TRUE(s.page.load(std::string(config::ChartUrl)));
    webkit_web_view_evaluate_javascript(s.page.view(), "for (;;) {}", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_TRUE(display_test::press_key(s.page, "a"));
    ASSERT_TRUE(display_test::wait_until([&] { return display_test::notice_shown(s.app); }));
    shoot(s.page, "unresponsive-notice.png", false);
  });
}

// A finished download and one coming in, on the chart.
TEST(Screenshots, TheDownloadBar) {
  std::filesystem::create_directories(out_dir);
  display_test::with_shell([](ShellSession& s) {
    display_test::DownloadFixture f(s);
    f.chooser->answer = f.folder + "/AAPL daily candles 2026.csv";
    ASSERT_TRUE(f.download(display_test::go(display_test::service("/download?size=48213"))));
    f.chooser->answer = f.folder + "/portfolio export.csv";
    const long since = s.stand_in.last_seq();
    s.page.json(display_test::go(display_test::service("/download?size=5200000&hold=2300000")));
    ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "held"}}));
    GtkWidget* bar = display_test::find_named(GTK_WIDGET(s.app.window("main")->gtk_window()),
                                              platform::DownloadBarName);
    ASSERT_TRUE(display_test::wait_until([&] {
      GtkWidget* progress = display_test::find_named(
          gtk_widget_get_last_child(gtk_revealer_get_child(GTK_REVEALER(bar))),
          platform::DownloadProgressName);
      return progress && gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)) > 0.4 &&
             gtk_revealer_get_child_revealed(GTK_REVEALER(bar));
    }));
    s.page.let_timers_run(500ms);  // the byte count catches up
    shoot(s.page, "download-bar.png");
    EXPECT_TRUE(s.stand_in.release_held());
  });
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--out=")) out_dir = std::filesystem::absolute(std::string(arg.substr(6)));
  }
  return RUN_ALL_TESTS();
}
