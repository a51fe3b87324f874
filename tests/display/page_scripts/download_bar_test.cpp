// The download bar of the real main window: a confirmed download shows its
// name and progress and can be stopped; a finished one opens, or shows its
// folder, with the desktop's programs (the recording browser here), or
// says in its row why not; the bar's buttons are reached with the
// keyboard, with a focus ring.
#include "platform/window/download_bar.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "addresses.h"
#include "download_fixture.h"
#include "focus_ring.h"
#include "page_driver.h"
#include "platform/glib/glib_ptr.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::DownloadFixture;
using display_test::find_named;
using display_test::go;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

GtkWidget* bar_of(ShellSession& s) {
  return find_named(GTK_WIDGET(s.app.window("main")->gtk_window()), platform::DownloadBarName);
}

// The rows, oldest first.
GtkWidget* row(GtkWidget* bar, int index) {
  GtkWidget* rows = gtk_revealer_get_child(GTK_REVEALER(bar));
  GtkWidget* child = gtk_widget_get_first_child(rows);
  for (int i = 0; child && i < index; ++i) child = gtk_widget_get_next_sibling(child);
  return child;
}

bool bar_shown(GtkWidget* bar) {
  return gtk_widget_get_visible(bar) && gtk_revealer_get_reveal_child(GTK_REVEALER(bar)) &&
         gtk_revealer_get_child_revealed(GTK_REVEALER(bar));
}

std::string text_of(GtkWidget* row, const char* name) {
  GtkWidget* label = find_named(row, name);
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "(none)";
}

bool shown(GtkWidget* row, const char* name) {
  GtkWidget* widget = find_named(row, name);
  return widget && gtk_widget_get_visible(widget);
}

// A real click in the middle of a button of `row`, once the bar has slid in
// and the row is laid out as it is now.
testing::AssertionResult click(GtkWidget* bar, GtkWidget* row, const char* name) {
  GtkWidget* button = find_named(row, name);
  if (!button) return testing::AssertionFailure() << "no " << name;
  if (!wait_until([&] { return bar_shown(bar) && gtk_widget_get_mapped(button); }))
    return testing::AssertionFailure() << name << " is not shown; the row says \""
                                       << text_of(row, platform::DownloadStatusName) << "\"";
  return display_test::click_middle(button);
}

std::string uri_of(const std::string& path) {
  const platform::GUniquePtr<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri.get();
}

TEST(DownloadBar, ShowsTheFileComingInAndItsCancelLeavesNothing) {
  with_shell([](ShellSession& s) {
    const DownloadFixture f(s);
    ASSERT_TRUE(s.page.load(service("/about")));
    GtkWidget* bar = bar_of(s);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(gtk_widget_get_visible(bar)) << "no download, no bar";
    EXPECT_EQ(gtk_accessible_get_accessible_role(
                  GTK_ACCESSIBLE(gtk_revealer_get_child(GTK_REVEALER(bar)))),
              GTK_ACCESSIBLE_ROLE_REGION);

    f.chooser->answer = f.folder + "/large export.csv";
    const long since = s.stand_in.last_seq();
    s.page.json(go(service("/download?name=large.csv&size=4000000&hold=200000")));
    ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "held"}}));
    GtkWidget* first = nullptr;
    GtkWidget* progress = nullptr;
    ASSERT_TRUE(wait_until([&] {
      first = row(bar, 0);
      progress = first ? find_named(first, platform::DownloadProgressName) : nullptr;
      return bar_shown(bar) && progress &&
             gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)) > 0;
    })) << "no progress shown";
    EXPECT_LT(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)), 0.5);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(first)), GTK_ACCESSIBLE_ROLE_GROUP);
    EXPECT_EQ(text_of(first, platform::DownloadFileName), "large export.csv");
    const platform::GUniquePtr<char> whole(g_format_size(4000000));
    const std::string status = text_of(first, platform::DownloadStatusName);
    EXPECT_TRUE(status.find(" of ") != std::string::npos && status.ends_with(whole.get()))
        << status;
    EXPECT_FALSE(shown(first, platform::DownloadOpenName));
    EXPECT_FALSE(gtk_widget_get_sensitive(find_named(first, platform::DownloadDismissName)))
        << "stopped only by Cancel";

    ASSERT_TRUE(click(bar, first, platform::DownloadCancelName));
    ASSERT_TRUE(f.downloads.wait_for_ended(1));
    display_test::run_pending();
    EXPECT_EQ(text_of(first, platform::DownloadStatusName), "Cancelled");
    EXPECT_FALSE(shown(first, platform::DownloadCancelName));
    EXPECT_FALSE(shown(first, platform::DownloadOpenName));
    EXPECT_TRUE(f.listing().empty()) << "nothing of a cancelled download stays, hidden or not";

    ASSERT_TRUE(click(bar, first, platform::DownloadDismissName));
    EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(bar); }));
    EXPECT_TRUE(s.stand_in.release_held());
  });
}

TEST(DownloadBar, AFinishedFileOpensOrShowsItsFolderAndAFailedOneSaysSo) {
  with_shell([](ShellSession& s) {
    DownloadFixture f(s);
    ASSERT_TRUE(s.page.load(service("/about")));
    GtkWidget* bar = bar_of(s);
    ASSERT_TRUE(bar);
    const std::string saved = f.folder + "/report.csv";
    f.chooser->answer = saved;
    ASSERT_TRUE(f.download(go(service("/download?name=report.csv&size=5"))));
    GtkWidget* done = row(bar, 0);
    ASSERT_TRUE(done);
    EXPECT_EQ(text_of(done, platform::DownloadStatusName), "Finished");
    EXPECT_FALSE(shown(done, platform::DownloadCancelName));
    EXPECT_FALSE(shown(done, platform::DownloadProgressName));

    // The desktop's program is handed the file, or its folder (there is no
    // file manager on the test's bus to show the file in it), as a path or
    // as an address.
    struct Case {
      const char* button;
      std::string opened;
    };
    const Case cases[] = {{platform::DownloadOpenName, saved},
                          {platform::DownloadShowName, f.folder}};
    for (const auto& c : cases) {
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(click(bar, done, c.button)) << c.button;
      const auto opened =
          s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "browser_opened"}});
      ASSERT_TRUE(opened) << c.button << " opened nothing";
      const std::string url = opened->value("url", "");
      EXPECT_TRUE(url == c.opened || url == uri_of(c.opened)) << c.button << " opened " << url;
    }

    f.chooser->answer = f.folder + "/cut.csv";
    ASSERT_TRUE(f.download(go(service("/download?name=cut.csv&size=200000&cut=1000"))));
    GtkWidget* failed = row(bar, 1);
    ASSERT_TRUE(failed);
    EXPECT_EQ(text_of(failed, platform::DownloadStatusName), "Failed: nothing was saved");
    EXPECT_FALSE(shown(failed, platform::DownloadOpenName));
    EXPECT_EQ(f.listing(), (std::set<std::string>{"report.csv=xxxxx"}));

    // A server announces 10 GB, sends 1 MiB and ends the connection as if
    // it were done, while the user is still in the save dialog.
    f.chooser->hold = true;
    const long since = s.stand_in.last_seq();
    s.page.json(go(service("/download?name=huge.bin&size=1048576&announce=10000000000")));
    ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "closed"}}));
    const int before = f.downloads.ended;
    f.chooser->answer_held(f.folder + "/huge.bin");
    ASSERT_TRUE(f.downloads.wait_for_ended(before + 1));
    display_test::run_pending();
    GtkWidget* short_one = row(bar, 2);
    ASSERT_TRUE(short_one);
    EXPECT_EQ(text_of(short_one, platform::DownloadStatusName), "Failed: nothing was saved");
    EXPECT_FALSE(shown(short_one, platform::DownloadOpenName));
    EXPECT_EQ(f.listing(), (std::set<std::string>{"report.csv=xxxxx"}));
  });
}

// What has the keyboard focus: the page (the view itself), followed by its
// focused control's text if it has one, or a button's name.
std::string focus_now(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus != GTK_WIDGET(view)) return focus ? gtk_widget_get_name(focus) : "none";
  const std::string control =
      display_test::run_js(view,
                           "const e = document.activeElement;"
                           " return !e || e === document.body ? '' : e.textContent");
  return control.empty() ? "page" : "page: " + control;
}

// The page chooses when its download ends: a Space meant for Cancel must
// not open the file it chose.
TEST(DownloadBar, WhenADownloadEndsUnderCancelsFocusTheRowKeepsItNotOpen) {
  with_shell([](ShellSession& s) {
    DownloadFixture f(s);
    ASSERT_TRUE(s.page.load(service("/about")));
    GtkWidget* bar = bar_of(s);
    ASSERT_TRUE(bar);
    GtkWindow* window = s.app.window("main")->gtk_window();
    ASSERT_TRUE(display_test::focus_for_keys(window));
    f.chooser->answer = f.folder + "/chosen.csv";
    const long since = s.stand_in.last_seq();
    s.page.json(go(service("/download?name=chosen.csv&size=400000&hold=1000")));
    ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "held"}}));
    GtkWidget* first = nullptr;
    ASSERT_TRUE(wait_until([&] { return (first = row(bar, 0)) && bar_shown(bar); }));
    GtkWidget* cancel = find_named(first, platform::DownloadCancelName);
    gtk_widget_grab_focus(cancel);
    ASSERT_EQ(gtk_window_get_focus(window), cancel);

    ASSERT_TRUE(s.stand_in.release_held());
    ASSERT_TRUE(f.downloads.wait_for_ended(1));
    display_test::run_pending();
    ASSERT_EQ(text_of(first, platform::DownloadStatusName), "Finished");
    GtkWidget* focus = gtk_window_get_focus(window);
    EXPECT_EQ(focus, first) << "the focus is on " << (focus ? gtk_widget_get_name(focus) : "none");

    // Space on the row does nothing; Tab goes on to Open, and the row is
    // no stop of the Tab order once it has let the focus go.
    const std::pair<const char*, std::string> path[] = {
        {"space", platform::DownloadRowName},
        {"Tab", platform::DownloadOpenName},
        {"shift+Tab", "page"},
    };
    for (const auto& step : path) {
      const std::string& where = step.second;
      ASSERT_TRUE(display_test::press_keys({step.first}));
      EXPECT_TRUE(wait_until([&] { return focus_now(window, s.page.view()) == where; }))
          << "after " << step.first << " the focus is on " << focus_now(window, s.page.view());
    }
    EXPECT_EQ(f.listing(), (std::set<std::string>{"chosen.csv=" + std::string(400000, 'x')}));
  });
}

// Whether the desktop has a program for `type`, as GIO (and so the shell)
// sees it now.
bool handled(const char* type) {
  const platform::RefPtr<GAppInfo> app =
      platform::adopt_ref(g_app_info_get_default_for_type(type, FALSE));
  return app.get() != nullptr;
}

// Takes `type` out of the recording browser's desktop entry and out of the
// test's XDG configuration.
void unhandle(const std::string& type) {
  const std::string entry =
      std::string(std::getenv("XDG_DATA_HOME")) + "/applications/recording-browser.desktop";
  const std::string defaults = std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list";
  const std::regex as_default(type + "=[^\n]*\n");
  const std::regex listed(type + ";");
  for (const std::string& path : {entry, defaults}) {
    std::string text = display_test::DownloadFixture::text_of(path);
    text = std::regex_replace(std::regex_replace(text, as_default, ""), listed, "");
    std::ofstream(path, std::ios::trunc) << text;
  }
}

std::string description_error(GtkWidget* widget, const std::string& expected) {
  const platform::GUniquePtr<char> error(gtk_test_accessible_check_property(
      GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, expected.c_str()));
  return error ? error.get() : "";
}

TEST(DownloadBar, OpenAndShowInFolderSayInTheRowWhenNothingShowsTheFile) {
  with_shell([](ShellSession& s) {
    DownloadFixture f(s);
    ASSERT_TRUE(s.page.load(service("/about")));
    GtkWidget* bar = bar_of(s);
    ASSERT_TRUE(bar);
    GtkWindow* window = s.app.window("main")->gtk_window();
    // Bytes of no known name or kind are application/octet-stream, which
    // nothing in the test's XDG configuration opens.
    ASSERT_FALSE(handled("application/octet-stream"));
    const std::string blob =
        "(() => { const a = document.createElement('a');"
        " a.href = URL.createObjectURL(new Blob([new Uint8Array([0, 1, 2, 255])]));"
        " a.download = 'data.pvdata'; document.body.appendChild(a); a.click(); })()";
    const std::pair<std::string, std::string> downloads[] = {
        {"opened.csv", go(service("/download?name=opened.csv&size=5"))},
        {"shown.csv", go(service("/download?name=shown.csv&size=5"))},
        {"data.pvdata", blob},
    };
    for (const auto& [name, script] : downloads) {
      f.chooser->answer = f.folder + "/" + name;
      ASSERT_TRUE(f.download(script)) << name;
    }
    std::filesystem::remove(f.folder + "/opened.csv");
    std::filesystem::remove(f.folder + "/shown.csv");

    const std::string gone = "The file is no longer there";
    struct Case {
      int row;
      const char* button;
      std::string says;
    };
    const auto expect_said = [&](const Case& c) {
      GtkWidget* done = row(bar, c.row);
      ASSERT_TRUE(done);
      ASSERT_TRUE(click(bar, done, c.button));
      EXPECT_TRUE(wait_until([&] { return text_of(done, platform::DownloadStatusName) == c.says; }))
          << c.button << " of row " << c.row << ": " << text_of(done, platform::DownloadStatusName);
      GtkWidget* button = find_named(done, c.button);
      EXPECT_EQ(gtk_window_get_focus(window), button) << "the focus stays on " << c.button;
      EXPECT_EQ(description_error(done, c.says), "");
      EXPECT_EQ(description_error(button, c.says), "");
    };
    const Case cases[] = {
        {0, platform::DownloadOpenName, gone},
        {1, platform::DownloadShowName, gone},
        {2, platform::DownloadOpenName, "No program is set up to open this kind of file"},
    };
    for (const auto& c : cases) expect_said(c);

    // No file manager is on the test's bus; without a program for folders
    // either, the folder is not shown.
    ASSERT_TRUE(handled("inode/directory"));
    unhandle("inode/directory");
    ASSERT_TRUE(wait_until([] { return !handled("inode/directory"); }));
    expect_said({2, platform::DownloadShowName, "The folder could not be shown"});
  });
}

TEST(DownloadBar, TabAndF6ReachItsButtonsAndBackToThePage) {
  with_shell([](ShellSession& s) {
    DownloadFixture f(s);
    WebKitWebView* view = s.page.view();
    // One control of the page's own, and the back-to-chart button after it.
    ASSERT_TRUE(display_test::load_html(view, "<!doctype html><a href=\"#x\">Only link</a>",
                                        service("/about")));
    GtkWidget* bar = bar_of(s);
    ASSERT_TRUE(bar);
    f.chooser->answer = f.folder + "/keys.csv";
    ASSERT_TRUE(f.download(go(service("/download?name=keys.csv&size=5"))));
    ASSERT_TRUE(wait_until([&] { return bar_shown(bar); }));
    GtkWindow* window = s.app.window("main")->gtk_window();
    ASSERT_TRUE(display_test::focus_for_keys(window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    const std::string back = "page: \u2190 Back to chart";
    for (const std::string& where : {std::string("page: Only link"), back}) {
      ASSERT_TRUE(display_test::press_keys({"Tab"}));
      ASSERT_TRUE(wait_until([&] { return focus_now(window, view) == where; }))
          << "the focus is on " << focus_now(window, view) << ", not " << where;
    }

    // Out of the page into the bar, whose first button shows a ring.
    GtkWidget* rows = gtk_revealer_get_child(GTK_REVEALER(bar));
    const display_test::Shot plain = display_test::widget_shot(rows);
    const std::string open = platform::DownloadOpenName;
    ASSERT_TRUE(display_test::press_keys({"Tab"}));
    ASSERT_TRUE(wait_until([&] { return focus_now(window, view) == open; }))
        << "Tab from the back-to-chart button went to " << focus_now(window, view);
    graphene_rect_t box;
    ASSERT_TRUE(gtk_widget_compute_bounds(gtk_window_get_focus(window), rows, &box));
    display_test::Shot ringed;
    EXPECT_TRUE(wait_until([&] {
      ringed = display_test::widget_shot(rows);
      return ringed.pixels != plain.pixels;
    }));
    display_test::expect_ring(
        plain, ringed,
        display_test::Rect{box.origin.x, box.origin.y, box.size.width, box.size.height}, 1, open);

    const std::string show = platform::DownloadShowName;
    const std::string dismiss = platform::DownloadDismissName;
    // Back from the bar, the page's last stop is the back-to-chart button.
    const std::pair<const char*, std::string> path[] = {
        {"Tab", show},  {"Tab", dismiss}, {"Tab", "page"},       {"F6", open},
        {"F6", "page"}, {"F6", open},     {"shift+Tab", "page"}, {"shift+Tab", back},
        {"Tab", open},  {"Tab", show},    {"Tab", dismiss},
    };
    for (const auto& step : path) {
      const std::string& where = step.second;
      ASSERT_TRUE(display_test::press_keys({step.first}));
      EXPECT_TRUE(wait_until([&] { return focus_now(window, view) == where; }))
          << "after " << step.first << " the focus is on " << focus_now(window, view) << ", not "
          << where;
    }
    // Dismissed from the keyboard, the bar gives the focus back to the page.
    ASSERT_TRUE(display_test::press_keys({"Return"}));
    EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(bar); }));
    EXPECT_EQ(focus_now(window, view), "page");
  });
}

}  // namespace
