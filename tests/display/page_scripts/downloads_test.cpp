// Downloads in the real main window: offered in a save dialog (answered
// here by the test build's chooser) only for the service's pages, written
// whole or not at all, never over anything the user did not confirm.
#include "platform/web/downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "addresses.h"
#include "config/build_config.h"
#include "download_fixture.h"
#include "page_driver.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using display_test::escaped;
using display_test::evil;
using display_test::script_string;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

using Fixture = display_test::DownloadFixture;
using display_test::Downloads;
using display_test::go;

TEST(Downloads, EachRouteAsksWhereThenWritesTheWholeFile) {
  with_shell([](ShellSession& s) {
    Fixture f(s);
    // Loaded once for all the routes: a navigation that turns into a download leaves the current
    // page in place, which the last check of the test confirms.
    ASSERT_TRUE(s.page.load(service("/about")));
    struct Case {
      const char* route;
      std::string script;
      std::string proposed;
      std::string contents;
    };
    // The expected contents follow from `size`: size=5 gives five x's, size=3 gives three. The
    // frame's name starts with a dot and holds a space, so it travels as ".frame%20data.csv" and
    // must be proposed as "frame data.csv", without the leading dot. The blob's doubled
    // backslashes reach JavaScript as \n and become real line breaks.
    const Case cases[] = {
        {"top frame", go(service("/download?name=report.csv&size=5")), "report.csv", "xxxxx"},
        {"same-origin frame",
         "(() => { const i = document.createElement('iframe'); i.src = '/download?name=" +
             escaped(".frame data.csv") + "&size=3'; document.body.appendChild(i); })()",
         "frame data.csv", "xxx"},
        {"a download",
         "(() => { const a = document.createElement('a');"
         " a.href = URL.createObjectURL(new Blob(['a,b\\n1,2\\n'])); a.download = 'chart.csv';"
         " document.body.appendChild(a); a.click(); })()",
         "chart.csv", "a,b\n1,2\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
      // After the increment `n` is the number of downloads so far, so the first case saves to
      // "saved-0" and then expects one dialog in total, the second saves to "saved-1" and expects
      // two.
      const std::string chosen = f.folder + "/saved-" + std::to_string(n++);
      f.chooser->answer = chosen;
      ASSERT_TRUE(f.download(c.script)) << c.route;
      ASSERT_EQ(f.chooser->asked.size(), static_cast<std::size_t>(n)) << c.route;
      EXPECT_EQ(f.chooser->asked.back().name, c.proposed) << c.route;
      EXPECT_EQ(f.chooser->asked.back().folder, platform::default_download_folder()) << c.route;
      EXPECT_EQ(Fixture::text_of(chosen), c.contents) << c.route;
    }
    EXPECT_EQ(f.listing().size(), 3u) << "no temporary file is left";
    EXPECT_EQ(s.page.uri(), service("/about"));
  });
}

TEST(Downloads, PagesAndFramesOutsideTheServiceGetNoDialog) {
  with_shell([](ShellSession& s) {
    const Fixture f(s);
    f.chooser->answer = f.folder + "/never";
    // Names of this run only, looked for in the default folder afterwards.
    const std::string mark = "plotvane-refused-" + std::to_string(getpid()) + "-";
    auto file = [&](const std::string& name) { return "/download?name=" + mark + name; };
    struct Case {
      const char* what;
      std::string page;
      std::string script;
    };
    const Case cases[] = {
        {"foreign frame", service("/about"),
         "(() => { const i = document.createElement('iframe'); i.src = " +
             script_string(evil(file("frame.csv"))) + "; document.body.appendChild(i); })()"},
        {"foreign top page, its own file", evil("/about"), go(evil(file("evil.csv")))},
        {"foreign top page, a service file", evil("/about"), go(service(file("service.csv")))},
        {"foreign frame, a service file",
         service("/frame?src=" + escaped(evil("/go?to=" + escaped(service(file("framed.csv")))))),
         "undefined"},
        {"foreign frame that sends no Referer, a service file",
         service("/frame?src=" +
                 escaped(evil("/go?how=noreferrer&to=" + escaped(service(file("hidden.csv")))))),
         "undefined"},
        {"data: address from a service page", service("/about"),
         "(() => { const a = document.createElement('a'); a.href = 'data:text/plain,hi';"
         " a.download = " +
             script_string(mark + "data.txt") + "; document.body.appendChild(a); a.click(); })()"},
    };
    for (const auto& c : cases) {
      const int before = f.downloads.ended;
      ASSERT_TRUE(s.page.load(c.page)) << c.what;
      s.page.json(c.script);
      ASSERT_TRUE(f.downloads.wait_for_ended(before + 1)) << c.what;
      display_test::run_pending();
      EXPECT_EQ(f.chooser->asked.size(), 0u) << c.what;
      f.chooser->asked.clear();
    }
    EXPECT_TRUE(f.listing().empty());
    for (const auto& entry : fs::directory_iterator(platform::default_download_folder()))
      EXPECT_NE(entry.path().filename().string().rfind(mark, 0), 0u) << entry.path();
  });
}

TEST(Downloads, OnlyAConfirmedPlainFileIsReplacedAndNothingHalfIsLeft) {
  with_shell([](ShellSession& s) {
    Fixture f(s);
    ASSERT_TRUE(s.page.load(service("/about")));
    const std::string target = f.folder + "/target.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // download starts.
    std::ofstream(target) << "keep";
    const std::string file = f.folder + "/existing.csv";
    std::ofstream(file) << "old";
    fs::create_directory(f.folder + "/folder.csv");
    fs::create_symlink(target, f.folder + "/link.csv");
    const std::string whole = go(service("/download?name=new.csv&size=4"));

    f.chooser->answer = std::nullopt;  // Cancel
    ASSERT_TRUE(f.download(whole));
    f.chooser->answer = file;  // the dialog confirmed replacing it
    ASSERT_TRUE(f.download(whole));
    f.chooser->answer = f.folder + "/folder.csv";
    ASSERT_TRUE(f.download(whole));
    // Neither the link nor the file behind it may change: the final listing expects the link still
    // in place and target.txt still holding "keep".
    f.chooser->answer = f.folder + "/link.csv";
    ASSERT_TRUE(f.download(whole));
    f.chooser->answer = f.folder + "/cut.csv";  // the connection closes half-way
    // The response promises 200000 bytes and ends after 1000, so the download fails with part of
    // the data received.
    ASSERT_TRUE(f.download(go(service("/download?name=cut.csv&size=200000&cut=1000"))));
    EXPECT_EQ(f.chooser->asked.size(), 5u);

    // The whole folder is compared, so absence counts too: no cut.csv and no temporary file. The
    // four x's in existing.csv show that the confirmed replacement did happen.
    EXPECT_EQ(f.listing(), (std::set<std::string>{"target.txt=keep", "existing.csv=xxxx",
                                                  "folder.csv/", "link.csv->" + target}));
    // The listing shows a folder by name alone, so a file dropped inside it has to be looked for
    // separately.
    EXPECT_TRUE(fs::is_empty(f.folder + "/folder.csv"));
  });
}

TEST(Downloads, OneSaveDialogAtATimeHoweverManyAPageAsksFor) {
  with_shell([](ShellSession& s) {
    Fixture f(s);
    f.chooser->hold = true;
    ASSERT_TRUE(s.page.load(service("/about")));
    constexpr int Asked = 30;
    s.page.json("(() => { for (let i = 0; i < " + std::to_string(Asked) +
                "; ++i) { const f = document.createElement('iframe');"
                " f.src = '/download?name=stacked-' + i + '.csv'; document.body.appendChild(f); }"
                " })()");
    // While the first dialog is open, every other request is refused.
    ASSERT_TRUE(
        wait_until([&] { return f.downloads.ended >= Asked - 1 || f.chooser->asked.size() > 1; }));
    EXPECT_EQ(f.chooser->asked.size(), 1u);
    f.chooser->answer_held(std::nullopt);
    ASSERT_TRUE(f.downloads.wait_for_ended(Asked));
    display_test::run_pending();
    EXPECT_EQ(f.chooser->asked.size(), 1u);
    EXPECT_TRUE(f.listing().empty());

    // Once it is closed, the next request is asked about again.
    f.chooser->hold = false;
    f.chooser->answer = f.folder + "/next.csv";
    ASSERT_TRUE(f.download(go(service("/download?name=next.csv&size=3"))));
    EXPECT_EQ(f.listing(), (std::set<std::string>{"next.csv=xxx"}));
  });
}

// The folder the user chose is moved away and a symlink to another put in
// its place while the file comes in: nothing is left behind in either, and
// nothing half is put in place, whether the transfer fails or comes whole
// (the engine's last step, by path, then misses).
TEST(Downloads, AFolderSwappedForASymlinkMidTransferKeepsNoPartialFile) {
  with_shell([](ShellSession& s) {
    const Fixture f(s);
    ASSERT_TRUE(s.page.load(service("/about")));
    struct Case {
      const char* ending;
      std::string query;
    };
    const Case cases[] = {
        {"the connection closes", "size=200000&hold=1000&cut=5000"},
        {"the file comes whole", "size=6000&hold=1000"},
    };
    for (const auto& c : cases) {
      const std::string chosen = f.folder + "/chosen";
      const std::string moved = f.folder + "/moved";
      const std::string other = f.folder + "/other";
      for (const auto& path : {chosen, other}) fs::create_directory(path);
      f.chooser->answer = chosen + "/swapped.csv";
      const long since = s.stand_in.last_seq();
      const int before = f.downloads.ended;
      s.page.json(go(service("/download?name=swapped.csv&" + c.query)));
      ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "held"}})) << c.ending;
      ASSERT_TRUE(wait_until([&] { return !fs::is_empty(chosen); })) << c.ending;
      fs::rename(chosen, moved);
      fs::create_directory_symlink(other, chosen);
      ASSERT_TRUE(s.stand_in.release_held()) << c.ending;
      ASSERT_TRUE(f.downloads.wait_for_ended(before + 1)) << c.ending;
      display_test::run_pending();
      EXPECT_TRUE(fs::is_empty(moved)) << c.ending;
      EXPECT_TRUE(fs::is_empty(other)) << c.ending;
      std::error_code ignored;
      for (const auto& path : {chosen, moved, other}) fs::remove_all(path, ignored);
    }
  });
}

// The platform's own save dialog (GTK's, with no portal on the test
// display): it proposes the name in the Downloads folder, and Cancel there
// writes nothing.
TEST(Downloads, TheRealSaveDialogProposesTheNameAndCancelWritesNothing) {
#if defined(__SANITIZE_ADDRESS__) && GTK_CHECK_VERSION(4, 10, 0)
  // GTK 4.18's dialog leaves two GFileInfo that GIO's worker threads made
  // while it lists the folder; no named function is on their stack, and
  // naming GIO itself would hide leaks of ours. The test runs in every other
  // build.
  GTEST_SKIP() << "this GTK's file dialog leaks in GIO's worker threads";
#endif
  with_shell([](ShellSession& s) {
    const Downloads downloads(s.page.view());
    ASSERT_TRUE(s.page.load(service("/about")));
    const std::string mark = "plotvane-dialog-" + std::to_string(getpid()) + ".csv";
    s.page.json(go(service("/download?name=" + mark)));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] {
      GListModel* windows = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(windows) && !dialog; ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window)) dialog = window;
        g_object_unref(window);
      }
      return dialog != nullptr;
    })) << "no save dialog appeared";
    // GTK's own dialog shows what it proposes only through the chooser
    // interface, which GTK 4.10 deprecates for its file dialog's callers.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, mark.c_str());
    g_free(name);
    // The dialog settles on its folder once it has read it.
    GFile* folder = nullptr;
    wait_until([&] { return (folder = gtk_file_chooser_get_current_folder(chooser)) != nullptr; });
    char* folder_path = folder ? g_file_get_path(folder) : nullptr;
    EXPECT_STREQ(folder_path, platform::default_download_folder().c_str());
    g_free(folder_path);
    if (folder) g_object_unref(folder);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(downloads.ended, 0) << "the download went on before the user chose";

    // Closing the dialog cancels it, as its Cancel button does.
    gtk_window_close(GTK_WINDOW(dialog));
    EXPECT_TRUE(downloads.wait_for_ended(1));
    EXPECT_FALSE(fs::exists(fs::path(platform::default_download_folder()) / mark));
  });
}

}  // namespace
