#include "main/recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/build_config.h"

namespace {

using app::error_page_address;
using app::Recovery;
using app::Trouble;
using platform::LoadFailure;
using platform::WebProcessEnd;
using namespace std::chrono_literals;

const std::string Chart(config::ChartUrl);
const std::string Host(config::ServiceHost);
const std::string Waiting(config::WaitingPageUrl);

std::string https(const std::string& host, const std::string& rest) {
  return "https://" + host + rest;
}

Recovery fresh() { return Recovery(*url::parse(Chart)); }

using Maybe = std::optional<std::string>;

// A failed load, then what the error page's button and the network's
// return load from the page it led to.
TEST(Recovery, FailedLoadsLeadToTheErrorPageAndItsButtonToAHeldAddress) {
  const std::string finish =
      https(Host, "/app-connect/finish#code=" + std::string(48, 'c') + "&v=x");
  struct Case {
    std::string uri;
    LoadFailure why;
    Maybe page;     // nothing: the engine's own text stays
    Maybe retry;    // what "Try again" / the button's /retry loads
    Maybe network;  // what the network's return loads
  };
  const std::vector<Case> cases = {
      {https(Host, "/about"), LoadFailure::Network, error_page_address(Trouble::Offline),
       https(Host, "/about"), https(Host, "/about")},
      {https("www." + Host, "/pricing?x=1"), LoadFailure::Network,
       error_page_address(Trouble::Offline), https("www." + Host, "/pricing?x=1"),
       https("www." + Host, "/pricing?x=1")},
      {https("deep." + Host + ".", "/about"), LoadFailure::Network,
       error_page_address(Trouble::Offline), https("deep." + Host + ".", "/about"),
       https("deep." + Host + ".", "/about")},
      // Never a way on past a certificate, not even through the button.
      {https("deep." + Host, "/about"), LoadFailure::Tls, error_page_address(Trouble::NotSecure),
       Chart, std::nullopt},
      {https(Host, "/about"), LoadFailure::Tls, error_page_address(Trouble::NotSecure), Chart,
       std::nullopt},
      // The one-time finish page is never tried again: a fresh start instead.
      {finish, LoadFailure::Network, error_page_address(Trouble::SignInIncomplete), Chart,
       std::nullopt},
      {https(Host, "/APP-CONNECT//finish#code=x"), LoadFailure::Network,
       error_page_address(Trouble::SignInIncomplete), Chart, std::nullopt},
      {finish, LoadFailure::Tls, error_page_address(Trouble::NotSecure), Chart, std::nullopt},
      // Only service pages are tried again.
      {"https://example.org/", LoadFailure::Network, error_page_address(Trouble::Unreachable),
       Chart, std::nullopt},
      {"http://" + Host + "/about", LoadFailure::Network, error_page_address(Trouble::Unreachable),
       Chart, std::nullopt},
      {"https://" + Host + "evil.example/", LoadFailure::Network,
       error_page_address(Trouble::Unreachable), Chart, std::nullopt},
      {"not an address", LoadFailure::Network, error_page_address(Trouble::Unreachable), Chart,
       std::nullopt},
      {https(Host, "/about"), LoadFailure::Other, std::nullopt, std::nullopt, std::nullopt},
      {Waiting, LoadFailure::Network, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    Recovery recovery = fresh();
    Maybe page = recovery.load_failed(c.uri, c.why);
    EXPECT_EQ(page, c.page);
    if (!page) continue;
    EXPECT_EQ(recovery.command("/retry", *page), c.retry);
    EXPECT_EQ(recovery.command("/chart", *page), Chart);
    // Back to Chart ends the wait for the network.
    EXPECT_EQ(recovery.network_back(*page), std::nullopt);

    Recovery waiting = fresh();
    page = waiting.load_failed(c.uri, c.why);
    EXPECT_EQ(waiting.network_back(*page), c.network);
    // Once per change: until the try has failed again, nothing more.
    EXPECT_EQ(waiting.network_back(*page), std::nullopt);
    if (c.network) {
      page = waiting.load_failed(c.uri, c.why);
      EXPECT_EQ(waiting.network_back(*page), c.network);
    }
  }
}

TEST(Recovery, CommandsCountOnlyOnTheErrorPageAndOnlyItsOwn) {
  Recovery recovery = fresh();
  const std::string page = *recovery.load_failed(https(Host, "/about"), LoadFailure::Network);
  for (const std::string& shown :
       {Chart, https(Host, "/about"), Waiting, std::string(config::ErrorPageUrl) + "x?what=offline",
        std::string(""), "https://example.org/" + std::string(config::ErrorPageUrl)}) {
    EXPECT_EQ(recovery.command("/retry", shown), std::nullopt) << shown;
    EXPECT_EQ(recovery.command("/chart", shown), std::nullopt) << shown;
    EXPECT_EQ(recovery.network_back(shown), std::nullopt) << shown;
  }
  for (const char* path : {"/reopen", "/here", "/cancel", "/retry/", "/", ""})
    EXPECT_EQ(recovery.command(path, page), std::nullopt) << path;
  // Whatever the error page's address says, the held address is what loads.
  for (const std::string& shown :
       {page, std::string(config::ErrorPageUrl), error_page_address(Trouble::NotSecure),
        std::string(config::ErrorPageUrl) + "?what=offline&to=https://evil.example/",
        std::string(config::ErrorPageUrl) + "#https://evil.example/"})
    EXPECT_EQ(recovery.command("/retry", shown), https(Host, "/about")) << shown;
  // With nothing held, the chart.
  EXPECT_EQ(fresh().command("/retry", page), Chart);
}

TEST(Recovery, AnEndedWebProcessReloadsWhatWasShownUntilItKeepsEnding) {
  const auto t0 = Recovery::Clock::time_point{} + 1000h;
  const std::string about = https(Host, "/about");
  const std::string crashed = error_page_address(Trouble::Crashed);
  struct Step {
    std::string shown;
    WebProcessEnd why;
    std::chrono::milliseconds at;
    Maybe loads;
    std::chrono::milliseconds after = 0ms;
  };
  const std::vector<std::vector<Step>> scenarios = {
      // Once: the page again; again soon: the error page, whose Reload
      // loads the page; ending once more there: left as it is.
      {{about, WebProcessEnd::Crashed, 0ms, about},
       {about, WebProcessEnd::OutOfMemory, 9999ms, crashed},
       {crashed, WebProcessEnd::Crashed, 12000ms, std::nullopt}},
      // Ending some time after each load: each reload waits longer, and the
      // fourth end within the span shows the error page.
      {{about, WebProcessEnd::Crashed, 0ms, about},
       {about, WebProcessEnd::Crashed, 11000ms, about, 2s},
       {about, WebProcessEnd::Crashed, 24000ms, about, 10s},
       {about, WebProcessEnd::Crashed, 45000ms, crashed}},
      // Ends minutes apart each start over.
      {{about, WebProcessEnd::Crashed, 0ms, about},
       {about, WebProcessEnd::Crashed, 5min, about},
       {about, WebProcessEnd::Crashed, 10min, about},
       {about, WebProcessEnd::Crashed, 15min, about},
       {about, WebProcessEnd::Crashed, 20min, about}},
      // The shell's own end of a stuck page is no crash.
      {{about, WebProcessEnd::EndedByShell, 0ms, about},
       {about, WebProcessEnd::EndedByShell, 100ms, about},
       {about, WebProcessEnd::Crashed, 200ms, about}},
      // The shell's own pages come back as they were; in doubt, the chart.
      {{Waiting, WebProcessEnd::Crashed, 0ms, Waiting}},
      {{"", WebProcessEnd::Crashed, 0ms, Chart}},
      {{"https://example.org/", WebProcessEnd::Crashed, 0ms, Chart}},
      {{https(Host, "/app-connect/finish#code=c&v=v"), WebProcessEnd::Crashed, 0ms, Chart}},
      {{Waiting, WebProcessEnd::Crashed, 0ms, Waiting},
       {Waiting, WebProcessEnd::Crashed, 1000ms, crashed}},
  };
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE("scenario " + std::to_string(i));
    Recovery recovery = fresh();
    for (const auto& step : scenarios[i]) {
      auto reload = recovery.web_process_ended(step.shown, step.why, t0 + step.at);
      Maybe loads = reload ? Maybe(reload->address) : std::nullopt;
      EXPECT_EQ(loads, step.loads) << step.shown << " at " << step.at.count();
      if (reload) {
        EXPECT_EQ(reload->after, step.after) << "at " << step.at.count();
      }
      if (loads == crashed) {
        EXPECT_EQ(recovery.command("/retry", *loads), step.shown);
      }
    }
  }
}

TEST(Recovery, AnErrorPageEndingTwiceKeepsTheAddressThatFailed) {
  const auto t0 = Recovery::Clock::time_point{} + 1000h;
  Recovery recovery = fresh();
  const std::string offline = *recovery.load_failed(https(Host, "/about"), LoadFailure::Network);
  EXPECT_EQ(recovery.web_process_ended(offline, WebProcessEnd::Crashed, t0), app::Reload{offline});
  const auto crashed = recovery.web_process_ended(offline, WebProcessEnd::Crashed, t0 + 1s);
  ASSERT_EQ(crashed, app::Reload{error_page_address(Trouble::Crashed)});
  EXPECT_EQ(recovery.command("/retry", crashed->address), https(Host, "/about"));
}

// The offline error page tries the page again by itself, waiting longer
// each time, and starts over once a page has come in or the network changed.
TEST(Recovery, TheOfflinePageTriesAgainWithGrowingWaits) {
  using Wait = std::optional<std::chrono::milliseconds>;
  const std::string about = https(Host, "/about");
  Recovery recovery = fresh();
  const std::string offline = *recovery.load_failed(about, LoadFailure::Network);
  std::vector<Wait> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(recovery.committed(offline));
    ASSERT_EQ(recovery.retry_due(offline), about);
    ASSERT_EQ(recovery.load_failed(about, LoadFailure::Network), offline);
  }
  EXPECT_EQ(waits, (std::vector<Wait>{1s, 5s, 30s, 1min, 5min, 5min, 5min}));

  // A page that came in starts over; so does the network's return.
  recovery.committed(Chart);
  EXPECT_EQ(recovery.committed(offline), Wait(1s));
  (void)recovery.retry_due(offline);
  EXPECT_EQ(recovery.network_back(offline), about);
  EXPECT_EQ(recovery.load_failed(about, LoadFailure::Network), offline);
  EXPECT_EQ(recovery.committed(offline), Wait(1s));

  // Not once another page shows, nor on the error pages that wait for the user.
  EXPECT_EQ(recovery.retry_due(Chart), std::nullopt);
  const std::string not_secure = *recovery.load_failed(about, LoadFailure::Tls);
  EXPECT_EQ(recovery.committed(not_secure), std::nullopt);
  EXPECT_EQ(recovery.retry_due(not_secure), std::nullopt);
  (void)recovery.load_failed(about, LoadFailure::Network);
  EXPECT_EQ(recovery.command("/chart", offline), Chart);
  EXPECT_EQ(recovery.retry_due(offline), std::nullopt);

  app::RecoveryTimes never;
  never.retries_by_itself = false;
  Recovery quiet(*url::parse(Chart), never);
  EXPECT_EQ(quiet.committed(*quiet.load_failed(about, LoadFailure::Network)), std::nullopt);
}

}  // namespace
