// The service's alert sounds reach a real sound server (PulseAudio with a
// null sink, in the test's own session) without a gesture; other pages and
// the frames of other origins inside a service page keep the engine's
// default: no sound before the user has interacted with them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "addresses.h"
#include "page_driver.h"
#include "shell_fixture.h"
#include "sound_server.h"

namespace {

using display_test::escaped;
using display_test::evil;
using display_test::service;
using display_test::ShellSession;
using display_test::SoundServer;
using display_test::wait_until;
using display_test::with_shell;

void with_sound(const std::function<void(ShellSession&, SoundServer&)>& body) {
  auto server = SoundServer::start();
  ASSERT_TRUE(server);
  with_shell([&](ShellSession& s) { body(s, *server); });
}

TEST(Sound, TheServicesAlertsAreHeardEachTime) {
  with_sound([](ShellSession& s, SoundServer& server) {
    ASSERT_TRUE(server.listen());
    const long since = s.stand_in.last_seq();
    // An alert every second, played from the feed's handler: no gesture.
    ASSERT_TRUE(s.page.load(service("/alerts?every=10&rate=10&report=each")));
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      auto alert = s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "alert"}, {"n", n}});
      ASSERT_TRUE(alert);
      EXPECT_EQ((*alert)["outcome"], "played");
      EXPECT_TRUE(wait_until([&] { return server.sounds_heard() >= n; }))
          << server.sounds_heard() << " heard";
    }
  });
}

TEST(Sound, ForeignPagesAndFramesGetNoSoundWithoutAGesture) {
  const std::string alerts = "/alerts?every=5&rate=20&alerts=2&report=each";
  struct Case {
    const char* what;
    std::string address;
    std::string host;  // whose alerts are refused
  };
  const Case cases[] = {
      {"a foreign page", evil(alerts), "evil.example"},
      {"a foreign frame in a service page", service("/frame?src=" + escaped(evil(alerts))),
       "evil.example"},
      {"a service frame in a foreign page", evil("/frame?src=" + escaped(service(alerts))),
       std::string(config::ServiceHost)},
  };
  with_sound([&](ShellSession& s, SoundServer& server) {
    ASSERT_TRUE(server.listen());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(c.address));
      for (int n = 1; n <= 2; ++n) {
        auto alert = s.stand_in.wait_for(
            since, {{"kind", "report"}, {"event", "alert"}, {"host", c.host}, {"n", n}});
        ASSERT_TRUE(alert);
        EXPECT_EQ((*alert)["outcome"], "NotAllowedError");
      }
    }
    EXPECT_EQ(server.sounds_heard(), 0);
    // The service's own page, after them, is heard: the server was listening.
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.load(service(alerts)));
    auto alert = s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "alert"}, {"n", 1}});
    ASSERT_TRUE(alert);
    EXPECT_EQ((*alert)["outcome"], "played");
    EXPECT_TRUE(wait_until([&] { return server.sounds_heard() >= 1; }));
  });
}

// A page that makes a new Audio for each alert, played or refused, and
// holds on to them: once they are over, a handful of streams at most stay
// open on the sound server (the engine kept one open for each element it
// had not collected, until the server refused more), and the page goes on
// handling its feed. How fast it goes on is the alerts benchmark's to
// measure.
TEST(Sound, ManyAlertsLeaveFewStreamsOpenAndThePageLive) {
  constexpr int MostStreamsAfter = 4;
  // Bounds for a loaded machine only: the alerts take seconds at their
  // pace, a page starved by a full stream table or another test for longer.
  constexpr auto AlertsBound = std::chrono::seconds(150);
  constexpr auto StreamsBound = std::chrono::seconds(30);
  constexpr auto NextBound = std::chrono::seconds(60);
  struct Case {
    const char* what;
    std::string address;
    int alerts;
    const char* played;  // what counts each alert in the page's report
  };
  const Case cases[] = {
      {"refused", evil("/alerts?every=1&rate=50&alerts=200&keep=1"), 200, "NotAllowedError"},
      {"played", service("/alerts?every=2&rate=10&alerts=40&keep=1"), 40, "played"},
  };
  with_sound([&](ShellSession& s, SoundServer& server) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(c.address));
      auto done =
          s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "alerts_done"}}, AlertsBound);
      ASSERT_TRUE(done) << s.page.json("window.__alerts")
                        << ", streams open: " << server.streams().value_or(-1)
                        << " (-1: no answer)";
      const auto& counted =
          std::string(c.played) == "played" ? (*done)["played"] : (*done)["refused"][c.played];
      EXPECT_EQ(counted, c.alerts) << done->dump();
      // The last sounds end within a second, then their streams go.
      std::optional<int> open;
      EXPECT_TRUE(wait_until(
          [&] {
            open = server.streams();
            return open && *open <= MostStreamsAfter;
          },
          StreamsBound))
          << (open ? "streams open: " + std::to_string(*open) : "the sound server does not answer");
      // The feed's next report and the timer's next firing come.
      const int ticks = (*done)["ticks"];
      EXPECT_TRUE(s.stand_in.wait_for(
          since, {{"kind", "report"}, {"event", "ticks"}, {"ticks", (ticks / 50 + 1) * 50}},
          NextBound))
          << "no report of the next ticks; the page has " << s.page.json("window.__alerts");
      const int timers = (*done)["timers"];
      EXPECT_TRUE(s.stand_in.wait_for(
          since, {{"kind", "report"}, {"event", "second"}, {"timers", timers + 1}}, NextBound))
          << "no report of the next second; the page has " << s.page.json("window.__alerts");
    }
  });
}

}  // namespace
