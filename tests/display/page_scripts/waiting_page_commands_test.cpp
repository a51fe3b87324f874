// The waiting page's commands in the real main window: accepted only while
// the top-level frame shows the waiting page, from nothing else; and no
// local file ever shows in the window.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <fstream>
#include <string>

#include "addresses.h"
#include "base/guarded.h"
#include "config/build_config.h"
#include "decisions.h"
#include "page_driver.h"
#include "shell_fixture.h"
#include "signin/shell.h"

namespace {

using display_test::DecisionLog;
using display_test::escaped;
using display_test::evil;
using display_test::Json;
using display_test::script_string;
using display_test::service;
using display_test::ShellSession;
using display_test::StopLoadOf;
using display_test::wait_until;
using display_test::with_shell;

const std::string WaitingPage(config::WaitingPageUrl);

std::string command(const std::string& path) {
  return "https://" + std::string(config::ShellCommandHost) + path;
}

bool sign_in_pending(platform::App& app) {
  return app.state<base::Guarded<signin::Shell>>().lock()->pending.has_value();
}

const Json BrowserOpened = {{"kind", "report"}, {"event", "browser_opened"}};

// Asks for the sign-in start from the top-level page, holds the window
// before the waiting page commits, and gives the browser's first report.
Json start_and_hold_before_commit(ShellSession& s, StopLoadOf& stop) {
  const long since = s.stand_in.last_seq();
  s.page.json("location.href = " + script_string(service("/app-connect/start")));
  auto opened = s.stand_in.wait_for(since, BrowserOpened);
  EXPECT_TRUE(opened) << "the sign-in did not start";
  EXPECT_TRUE(wait_until([&] { return stop.stopped(); })) << "the waiting page did not start";
  display_test::run_pending();
  return opened.value_or(Json{});
}

// Runs `navigate` (script in the page) and waits until the shell has decided `uri`.
void decided(ShellSession& s, const std::string& uri, const std::string& navigate) {
  DecisionLog log;
  s.page.json(navigate);
  EXPECT_TRUE(wait_until([&] { return log.saw(uri); })) << uri << " was never decided";
  display_test::run_pending();
}

// No browser is asked to open anything between `first` and a sentinel
// address opened through the same opener afterwards.
void expect_no_browser_launch_after(ShellSession& s, const Json& first) {
  const std::string sentinel = "https://sentinel.invalid/after-the-commands";
  s.app.link_opener().open(sentinel);
  auto next = s.stand_in.wait_for(first["seq"].get<long>(), BrowserOpened);
  ASSERT_TRUE(next) << "the sentinel never reached the browser";
  EXPECT_EQ((*next)["url"], sentinel) << "a command opened the browser again";
}

// A foreign top-level page starts a sign-in and stops the waiting page's
// load: it stays on screen and cannot give the waiting page's commands.
TEST(WaitingPageCommands, AForeignPageThatStopsTheWaitingPageCannotGiveThem) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(evil("/about")));
    StopLoadOf stop(s.page.view(), WaitingPage);
    const Json opened = start_and_hold_before_commit(s, stop);
    ASSERT_FALSE(testing::Test::HasFailure());
    EXPECT_EQ(s.page.uri(), evil("/about"));

    for (const char* path : {"/reopen", "/here", "/cancel"})
      decided(s, command(path), "location.href = " + script_string(command(path)));
    EXPECT_TRUE(sign_in_pending(s.app)) << "a command reset the pending sign-in";
    EXPECT_EQ(s.page.uri(), evil("/about"));
    expect_no_browser_launch_after(s, opened);
  });
}

// A frame of the page being left, before the waiting page has committed.
TEST(WaitingPageCommands, AFrameOfThePageBeingLeftCannotGiveThem) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/frame?src=%2Fabout")));
    ASSERT_EQ(s.page.json("document.getElementById('inner').contentDocument.readyState"),
              "\"complete\"");
    StopLoadOf stop(s.page.view(), WaitingPage);
    const Json opened = start_and_hold_before_commit(s, stop);
    ASSERT_FALSE(testing::Test::HasFailure());

    // The frame's own script navigates the frame.
    for (const char* path : {"/reopen", "/here", "/cancel"})
      decided(s, command(path),
              "document.getElementById('inner').contentWindow.eval(" +
                  script_string("location.href = " + script_string(command(path))) + ")");
    EXPECT_TRUE(sign_in_pending(s.app)) << "a frame's command reset the pending sign-in";
    EXPECT_EQ(s.page.uri(), service("/frame?src=%2Fabout"));
    expect_no_browser_launch_after(s, opened);
  });
}

// Frames of the page being left keep navigating while the waiting page
// loads; the waiting page's own links work once it shows.
TEST(WaitingPageCommands, FramesNavigatingWhileTheWaitingPageLoadsLeaveItsLinksWorking) {
  with_shell([](ShellSession& s) {
    const std::string reloading =
        "/eval?js=" + std::string("setTimeout(function(){location.reload()},0)");
    ASSERT_TRUE(s.page.load(service("/frame?src=" + escaped(reloading))));
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.run_to_load(
        [&] { s.page.json("location.href = " + script_string(service("/app-connect/start"))); },
        [](const std::string& uri) { return uri == WaitingPage; }));
    ASSERT_TRUE(s.stand_in.wait_for(since, BrowserOpened));
    ASSERT_TRUE(s.page.run_to_load(
        [&] { s.page.json("document.querySelector('a.plain').click()"); },
        [](const std::string& uri) { return uri == service("/chart?source=desktop"); }));
    EXPECT_FALSE(sign_in_pending(s.app));
  });
}

// A dropped file that the page does not take makes WebKit load its file:
// address in the top-level frame; that load is decided like any other.
TEST(LocalFiles, NeverShowInTheWindow) {
  with_shell([](ShellSession& s) {
    const std::string path =
        std::string(g_get_tmp_dir()) + "/plotvane-dropped-" + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << "local file contents\n";
    char* file_uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const std::string uri = file_uri;
    g_free(file_uri);

    ASSERT_TRUE(s.page.load(service("/about")));
    DecisionLog log;
    webkit_web_view_load_uri(s.page.view(), uri.c_str());
    EXPECT_TRUE(wait_until([&] { return log.saw(uri); }));
    display_test::run_pending();
    EXPECT_FALSE(webkit_web_view_is_loading(s.page.view()));
    EXPECT_EQ(s.page.uri(), service("/about"));
    EXPECT_EQ(s.page.json("document.body.innerText.includes('local file contents')"), "false");
    std::remove(path.c_str());
  });
}

}  // namespace
