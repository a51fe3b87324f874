// Everyday failures in the real main window, against the stand-in service:
// the service down at start, the network coming back, the web process
// killed once and twice, the network process ending under a load, a page
// that stops answering, the finish page of a sign-in cut off, and a
// certificate the shell does not trust.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <limits>
#include <string>
#include <vector>

#include "addresses.h"
#include "base/guarded.h"
#include "config/build_config.h"
#include "failure_driver.h"
#include "main/recovery.h"
#include "page_driver.h"
#include "platform/window/unresponsive_notice.h"
#include "platform/window/window.h"
#include "pointer.h"
#include "shell_fixture.h"
#include "signin/navigation_policy.h"
#include "signin/shell.h"

namespace {

using display_test::error_page;
using display_test::Json;
using display_test::OfflineSession;
using display_test::service;
using display_test::ShellSession;
using display_test::StandIn;
using display_test::wait_until;
using display_test::with_shell;
using display_test::with_shell_offline;
using namespace std::chrono_literals;

const std::string ChartUrl(config::ChartUrl);
const std::string CommandHost(config::ShellCommandHost);

// Exact comparison: the chart's address with a query or fragment added does not count as the
// chart.
bool is_chart(const std::string& uri) { return uri == ChartUrl; }

// The error page as drawn: its heading, its note and its one button, with
// the page's title and what it says as an alert.
Json error_page_now(display_test::PageDriver& page) {
  return Json::parse(
      page.json("({title: document.getElementById('title').textContent,"
                " links: [...document.querySelectorAll('a, button')].map(a =>"
                "   [a.textContent, a.localName === 'button' ? a.dataset.href : a.href]),"
                " text: document.body.innerText, documentTitle: document.title,"
                " alert: [...document.querySelectorAll('[role=alert]')].map(a => a.innerText)})"),
      nullptr, false);
}

// The address behind an error page's button: "/retry" to try again, "/chart" to go back to the
// chart.
std::string command(const std::string& path) { return "https://" + CommandHost + path; }

// ---------------------------------------------------------------------------
// The service down at start

TEST(Offline, TheWindowOpensOnTheErrorPageAndTryAgainLoadsTheChart) {
  with_shell_offline([](OfflineSession& s) {
    ASSERT_TRUE(s.page.run_to_load([] {}, error_page("offline")));
    Json shown = error_page_now(s.page);
    EXPECT_EQ(shown["title"], "Can\u2019t reach Plotvane");
    EXPECT_EQ(shown["links"], Json::array({{"Try again", command("/retry")}}));
    EXPECT_EQ(shown["documentTitle"], shown["title"]);
    ASSERT_EQ(shown["alert"].size(), 1u) << shown.dump();
    EXPECT_EQ(shown["alert"][0].get<std::string>().rfind("Can\u2019t reach Plotvane\n", 0), 0u)
        << shown.dump();

    auto stand_in = StandIn::start_on(s.port);
    ASSERT_TRUE(stand_in);
    ASSERT_TRUE(s.page.run_to_load(
        [&] { ASSERT_TRUE(display_test::click_element(s.page, "action")); }, is_chart));
  });
}

TEST(Offline, TheChartAppearsByItselfWhenTheNetworkComesBack) {
  with_shell_offline([](OfflineSession& s) {
    ASSERT_TRUE(s.page.run_to_load([] {}, error_page("offline")));
    // Back once while the service is still down: one try, the error page again.
    ASSERT_TRUE(s.page.run_to_load(
        [] { g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE); },
        error_page("offline")));

    auto stand_in = StandIn::start_on(s.port);
    ASSERT_TRUE(stand_in);
    // The default monitor is one object for the whole process, so emitting its signal by hand
    // reaches handlers connected elsewhere. TRUE says that the network is available; no real
    // change of network is needed.
    ASSERT_TRUE(s.page.run_to_load(
        [] { g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE); },
        is_chart));
  });
}

// With libsoup 3.6 (Debian 13's) a connection that the server resets can
// leave the engine's network process with a broken session: libsoup asserts
// on the next request, the process crashes, and a load after that may never
// end. What the shell shows for loads cut off that way is checked by
// Crash.TheNetworkProcessEndingUnderALoadOffersTryAgain; the tests that go on
// loading after a reset need a network process that survives it.
bool resets_can_end_the_network_process() {
  return soup_get_major_version() == 3 && soup_get_minor_version() >= 6;
}
constexpr const char* ResetsEndTheNetworkProcess =
    "this libsoup's network process does not survive a reset connection";

// The service down for a while, the network fine: the error page tries
// again by itself, more than once, and the chart appears once the service
// answers, without a click or a network change.
TEST(Offline, TheErrorPageTriesAgainByItselfUntilTheServiceAnswers) {
  with_shell_offline([](OfflineSession& s) {
    auto& times = s.app.state<app::RecoveryTimes>();
    times.retries_by_itself = true;
    times.offline_retries = {10ms, 20ms, 40ms, 80ms, 160ms};
    ASSERT_TRUE(s.page.run_to_load([] {}, error_page("offline")));
    // Each retry fails again and gives the error page anew.
    for (int retry = 0; retry < 3; ++retry)
      ASSERT_TRUE(s.page.run_to_load([] {}, error_page("offline"))) << "retry " << retry;

    auto stand_in = StandIn::start_on(s.port);
    ASSERT_TRUE(stand_in);
    // A retry may already be under way as the service starts.
    EXPECT_TRUE(wait_until([&] {
      return is_chart(s.page.uri()) && !webkit_web_view_is_loading(s.page.view());
    })) << s.page.uri();
  });
}

// "Try again" asks for the address that failed, which the shell holds.
TEST(Offline, TryAgainAsksForTheServicePageThatFailed) {
  if (resets_can_end_the_network_process()) GTEST_SKIP() << ResetsEndTheNetworkProcess;
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.stand_in.reset_requests_for("/pricing"));
    ASSERT_TRUE(s.page.run_to_load(
        [&] { webkit_web_view_load_uri(s.page.view(), service("/pricing").c_str()); },
        error_page("offline")));
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(
        s.page.run_to_load([&] { ASSERT_TRUE(display_test::click_element(s.page, "action")); },
                           error_page("offline")));
    EXPECT_TRUE(s.stand_in.find(since, {{"kind", "request"}, {"path", "/pricing"}}));
  });
}

// ---------------------------------------------------------------------------
// The web process ending

TEST(Crash, TheChartComesBackAndASecondCrashSoonShowsTheErrorPage) {
  with_shell([](ShellSession& s) {
    // The count is asserted because with no process killed the wait would say nothing about
    // recovery. An ASSERT inside a lambda leaves only that lambda, so the outer ASSERT_TRUE is
    // still needed to end the test.
    ASSERT_TRUE(
        s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); }, is_chart));

    // Follows as soon as the chart is back, which is what makes this crash a "soon" one; a delay
    // put in between could change which page the shell shows.
    ASSERT_TRUE(s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); },
                                   error_page("crashed")));
    Json shown = error_page_now(s.page);
    EXPECT_EQ(shown["title"], "The page stopped unexpectedly");
    EXPECT_EQ(shown["links"], Json::array({{"Reload", command("/retry")}}));

    // The error page is no dead end: after the second crash the button still brings the chart
    // back.
    ASSERT_TRUE(s.page.run_to_load(
        [&] { ASSERT_TRUE(display_test::click_element(s.page, "action")); }, is_chart));
  });
}

// A page whose web process ends some while after each load (longer than a
// crash straight after loading takes) is reloaded a few times, then lands
// on the error page rather than looping.
TEST(Crash, APageThatKeepsEndingLandsOnTheErrorPage) {
  with_shell([](ShellSession& s) {
    auto& times = s.app.state<app::RecoveryTimes>();
    times.crash_loop_window = 0ms;  // every end as far from the one before as can be
    times.crash_reloads = {0ms, 1ms, 2ms};
    for (int end = 0; end < 3; ++end)
      ASSERT_TRUE(
          s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); }, is_chart))
          << "end " << end;
    ASSERT_TRUE(s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); },
                                   error_page("crashed")));
  });
}

// The page moved itself within its document (history.pushState): the
// reload asks for the address it showed last.
TEST(Crash, APageThatMovedItselfComesBackAtItsLastAddress) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    ASSERT_EQ(s.page.json("(history.pushState(null, '', '/pricing?moved=1'), location.href)"),
              Json(service("/pricing?moved=1")).dump());
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.run_to_load(
        [] { ASSERT_GT(display_test::kill_web_processes(), 0); },
        [](const std::string& uri) { return uri == service("/pricing?moved=1"); }));
    EXPECT_TRUE(s.stand_in.find(since, {{"kind", "request"}, {"path", "/pricing?moved=1"}}));
  });
}

TEST(Crash, OnTheWaitingPageTheWaitingPageComesBackAndTheSignInStays) {
  with_shell([](ShellSession& s) {
    const std::string waiting(config::WaitingPageUrl);
    // The load asked for is the start of a sign-in, but the page it ends on is the waiting page,
    // so that is the address to wait for.
    ASSERT_TRUE(s.page.run_to_load(
        [&] { webkit_web_view_load_uri(s.page.view(), service("/app-connect/start").c_str()); },
        [&](const std::string& uri) { return uri == waiting; }));
    ASSERT_TRUE(s.page.run_to_load([] { ASSERT_GT(display_test::kill_web_processes(), 0); },
                                   [&](const std::string& uri) { return uri == waiting; }));
    // The lock is held until the lambda ends, so it is taken only after the last wait, when no
    // shell handler has to run any more.
    auto shell = s.app.state<base::Guarded<signin::Shell>>().lock();
    EXPECT_TRUE(shell->pending.has_value());
    EXPECT_TRUE(shell->on_waiting_page);
  });
}

// WebKit's network process carries every load. When it ends under one, the
// page could not be reached: "Try again" gets there through the network
// process the engine starts next.
TEST(Crash, TheNetworkProcessEndingUnderALoadOffersTryAgain) {
  with_shell([](ShellSession& s) {
    // The first connection to the service's www. host, for an address the
    // stand-in holds for a minute: once it has been tunnelled, the network
    // process is carrying the load.
    const std::string www = "www." + std::string(config::ServiceHost);
    const std::string held = "https://" + www +
                             "/__events?after=" + std::to_string(std::numeric_limits<int>::max()) +
                             "&wait=60";
    const Json tunnel = {{"kind", "tunnel"}, {"host", www}};
    long since = s.stand_in.last_seq();
    webkit_web_view_load_uri(s.page.view(), held.c_str());
    ASSERT_TRUE(s.stand_in.wait_for(since, tunnel)) << "the load never reached the stand-in";
    ASSERT_TRUE(s.page.run_to_load([] { ASSERT_TRUE(display_test::kill_network_process()); },
                                   error_page("offline")));

    since = s.stand_in.last_seq();
    ASSERT_TRUE(display_test::click_element(s.page, "action"));
    EXPECT_TRUE(s.stand_in.wait_for(since, tunnel)) << "\"Try again\" did not reach the service";
  });
}

// ---------------------------------------------------------------------------
// A page that stops answering

TEST(Unresponsive, TheNoticeOffersReloadWhichBringsThePageBack) {
  with_shell([](ShellSession& s) {
    // Evaluated without a callback and without waiting: this script never returns, so a call that
    // waited for its result would hang the test along with the page.
    webkit_web_view_evaluate_javascript(s.page.view(), "for (;;) {}", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    // A key the page cannot answer is what the engine times.
    ASSERT_TRUE(display_test::press_key(s.page, "a"));
    ASSERT_TRUE(wait_until([&] { return display_test::notice_shown(s.app); }))
        << "no notice while the page is stuck";
    ASSERT_TRUE(s.page.run_to_load(
        [&] {
          ASSERT_TRUE(display_test::press_notice_button(s.app, platform::UnresponsiveReloadName));
        },
        is_chart));
    EXPECT_FALSE(display_test::notice_shown(s.app));
    // Addresses alone cannot tell a reloaded page from the stuck one, as both are the chart; an
    // answer to a new script can.
    EXPECT_EQ(s.page.json("1 + 1"), "2");
  });
}

// Nobody types: the window notices the page spinning by itself, and Back
// to Chart, from the menu and from its keys, ends the stuck page.
TEST(Unresponsive, ASpinningPageIsNoticedWithoutInputAndBackToChartEndsIt) {
  with_shell([](ShellSession& s) {
    const auto spin = [&] {
      webkit_web_view_evaluate_javascript(s.page.view(), "for (;;) {}", -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      ASSERT_TRUE(wait_until([&] { return display_test::notice_shown(s.app); }))
          << "no notice while the page is stuck";
    };
    spin();
    ASSERT_TRUE(s.page.run_to_load(
        [&] {
          g_action_group_activate_action(G_ACTION_GROUP(s.app.gtk_application()),
                                         "item.back-to-chart", nullptr);
        },
        is_chart));
    EXPECT_EQ(s.page.json("1 + 1"), "2");

    spin();
    ASSERT_TRUE(display_test::focus_for_keys(s.app.window("main")->gtk_window()));
    ASSERT_TRUE(s.page.run_to_load([&] { EXPECT_TRUE(display_test::press_keys({"ctrl+shift+h"})); },
                                   is_chart));
    EXPECT_EQ(s.page.json("1 + 1"), "2");
    EXPECT_TRUE(wait_until([&] { return !display_test::notice_shown(s.app); }));
  });
}

// The button that answers the dialog the engine shows over the view for a
// page ("Close" for an alert, "OK" for the others), found by its label.
GtkWidget* button_labelled(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text && text == label) return widget;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = button_labelled(child, label)) return found;
  return nullptr;
}

testing::AssertionResult answer_dialog(WebKitWebView* view) {
  GtkWidget* ok = nullptr;
  if (!wait_until([&] {
        ok = button_labelled(GTK_WIDGET(view), "_OK");
        if (!ok) ok = button_labelled(GTK_WIDGET(view), "_Close");
        return ok && gtk_widget_get_mapped(ok) && gtk_widget_get_width(ok) > 0;
      }))
    return testing::AssertionFailure() << "no button answers the dialog";
  return display_test::click_middle(ok);
}

// A page that shows its own dialog waits for the user, and is not hung:
// no notice for as long as it shows, however long that is. Once the user
// has answered, a page that then spins is noticed as any other.
TEST(Unresponsive, APageShowingItsOwnDialogIsNotHungButOneThatSpinsAfterIs) {
  with_shell([](ShellSession& s) {
    GtkWindow* window = s.app.window("main")->gtk_window();
    ASSERT_TRUE(display_test::focus_for_keys(window));
    std::vector<WebKitScriptDialogType> shown;
    const gulong watch =
        g_signal_connect(s.page.view(), "script-dialog",
                         G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer out) {
                           static_cast<std::vector<WebKitScriptDialogType>*>(out)->push_back(
                               webkit_script_dialog_get_dialog_type(dialog));
                           return FALSE;
                         }),
                         &shown);
    webkit_web_view_evaluate_javascript(
        s.page.view(), "alert('Saved'); confirm('Go on?'); prompt('Name?'); for (;;) {}", -1,
        nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_until([&] { return shown.size() == 1; }));

    // Past the time the page's answer may take, and the time the window
    // asks again: the notice would be up by now for a page that spins.
    const platform::UnresponsiveTimes times;
    EXPECT_FALSE(wait_until([&] { return display_test::notice_shown(s.app); },
                            times.probe_answer + 2 * times.probe_every + times.grace))
        << "the notice showed while the page's alert did";

    // Each dialog answered with a click, as a user does.
    for (std::size_t answered = 1; answered <= 3; ++answered) {
      ASSERT_TRUE(wait_until([&] { return shown.size() == answered; }));
      ASSERT_TRUE(answer_dialog(s.page.view()));
      if (answered < 3) {
        ASSERT_TRUE(wait_until([&] { return shown.size() == answered + 1; }))
            << "dialog " << answered << " was not answered";
      }
    }
    g_signal_handler_disconnect(s.page.view(), watch);
    EXPECT_EQ(shown, (std::vector{WEBKIT_SCRIPT_DIALOG_ALERT, WEBKIT_SCRIPT_DIALOG_CONFIRM,
                                  WEBKIT_SCRIPT_DIALOG_PROMPT}));
    ASSERT_TRUE(wait_until([&] { return display_test::notice_shown(s.app); }))
        << "no notice for the page spinning after its dialogs";
    ASSERT_TRUE(s.page.run_to_load(
        [&] {
          ASSERT_TRUE(display_test::press_notice_button(s.app, platform::UnresponsiveReloadName));
        },
        is_chart));
  });
}

TEST(Unresponsive, TheNoticeGoesAwayWhenThePageRecovers) {
  with_shell([](ShellSession& s) {
    // Busy until the test reports "release" to the stand-in.
    const long since = s.stand_in.last_seq();
    const std::string script =
        "for (;;) { const x = new XMLHttpRequest(); x.open('GET', '/__events?after=" +
        std::to_string(since) +
        "', false); x.send();"
        " if (JSON.parse(x.responseText).some(e => e.event === 'release')) break; }";
    webkit_web_view_evaluate_javascript(s.page.view(), script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(display_test::press_key(s.page, "a"));
    ASSERT_TRUE(wait_until([&] { return display_test::notice_shown(s.app); }))
        << "no notice while the page is stuck";
    ASSERT_TRUE(s.stand_in.report(Json{{"event", "release"}}));
    EXPECT_TRUE(wait_until([&] { return !display_test::notice_shown(s.app); }));
    EXPECT_EQ(s.page.uri(), ChartUrl);
  });
}

// ---------------------------------------------------------------------------
// The finish page of a sign-in cut off

TEST(FailedFinish, TheErrorPageLeadsToAFreshStartAndTheFinishAddressStaysUsed) {
  if (resets_can_end_the_network_process()) GTEST_SKIP() << ResetsEndTheNetworkProcess;
  with_shell([](ShellSession& s) {
    const long since = s.stand_in.last_seq();
    const std::string state = display_test::start_browser_sign_in(s);
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    ASSERT_TRUE(s.stand_in.reset_requests_for("/app-connect/finish"));
    std::string callback = "plotvane://auth?code=" + std::string(48, 'c') + "&state=" + state;
    // The finish address, as the window began to load it.
    std::string finish;
    const gulong started =
        g_signal_connect(s.page.view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer out) {
                           const char* uri = webkit_web_view_get_uri(view);
                           if (event == WEBKIT_LOAD_STARTED && uri &&
                               std::string(uri).find("/app-connect/finish#") != std::string::npos)
                             *static_cast<std::string*>(out) = uri;
                         }),
                         &finish);
    ASSERT_TRUE(
        s.page.run_to_load([&] { s.app.deep_link().announce({callback}); }, error_page("signin")));
    g_signal_handler_disconnect(s.page.view(), started);
    ASSERT_TRUE(s.stand_in.find(since, {{"kind", "request"}, {"path", "/app-connect/finish"}}))
        << "the finish page was never asked for";
    Json shown = error_page_now(s.page);
    EXPECT_EQ(shown["title"], "The sign-in could not be completed");
    EXPECT_EQ(shown["links"], Json::array({{"Back to Chart", command("/chart")}}));
    EXPECT_EQ(shown["text"].get<std::string>().find(std::string(48, 'c')), std::string::npos);

    ASSERT_TRUE(s.page.run_to_load(
        [&] { ASSERT_TRUE(display_test::click_element(s.page, "action")); }, is_chart));

    // The address that failed is as used as one that loaded.
    auto address = url::parse(finish);
    ASSERT_TRUE(address) << finish;
    auto shell = s.app.state<base::Guarded<signin::Shell>>().lock();
    EXPECT_FALSE(shell->pending.has_value());
    EXPECT_EQ(signin::decide_navigation(*shell, *address), signin::NavDecision(signin::Deny{}));
  });
}

// ---------------------------------------------------------------------------
// A certificate the shell does not trust, and a handshake that never ends

TEST(NotSecure, TheErrorPageOffersNoWayOn) {
  with_shell([](ShellSession& s) {
    // A service subdomain outside the hosts the test build trusts the leaf for.
    const std::string deep = "https://deep." + std::string(config::ServiceHost) + "/about";
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.run_to_load([&] { webkit_web_view_load_uri(s.page.view(), deep.c_str()); },
                                   error_page("not-secure")));
    Json shown = error_page_now(s.page);
    EXPECT_EQ(shown["title"], "The connection isn\u2019t secure");
    EXPECT_EQ(shown["links"], Json::array({{"Back to Chart", command("/chart")}}));
    EXPECT_EQ(shown["text"].get<std::string>().find("deep."), std::string::npos);

    // Even a forged "try again" from the page leads to the chart.
    ASSERT_TRUE(s.page.run_to_load(
        [&] { s.page.json("(location.href = " + Json(command("/retry")).dump() + ", 0)"); },
        is_chart));
    std::string host = "deep." + std::string(config::ServiceHost);
    EXPECT_FALSE(s.stand_in.find(since, {{"kind", "request"}, {"host", host}}));
  });
}

// A connection lost during the handshake says nothing of the certificate:
// it is the network's failure, and the page may be tried again.
TEST(NotSecure, AHandshakeCutOffOffersTryAgain) {
  with_shell([](ShellSession& s) {
    const std::string host = "other." + std::string(config::ServiceHost);
    const std::string pricing = "https://" + host + "/pricing";
    ASSERT_TRUE(s.stand_in.cut_handshakes_with(host));
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.run_to_load(
        [&] { webkit_web_view_load_uri(s.page.view(), pricing.c_str()); }, error_page("offline")));
    EXPECT_TRUE(s.stand_in.find(since, {{"kind", "handshake_cut"}, {"host", host}}));
    Json shown = error_page_now(s.page);
    EXPECT_EQ(shown["title"], "Can\u2019t reach Plotvane");
    EXPECT_EQ(shown["links"], Json::array({{"Try again", command("/retry")}}));
  });
}

}  // namespace
