// The three page scripts in the real main window, on pages of the stand-in
// service: the shell marker and here-mode, the display-mode override, the
// back-to-chart button, and what a sub-frame gets (nothing).
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "addresses.h"
#include "config/build_config.h"
#include "page_driver.h"
#include "pointer.h"

namespace {

using display_test::evil;
using display_test::Json;
using display_test::script_string;
using display_test::service;
using display_test::ShellSession;
using display_test::with_shell;
using namespace std::chrono_literals;

// The button is kept in step every 500 ms; two periods leave room for a
// busy machine.
constexpr auto TwoSyncPeriods = 1000ms;

// Held as std::string so that the helpers below can join them with + and the tests can compare
// whole addresses.
const std::string Host(config::ServiceHost);
const std::string ChartUrl(config::ChartUrl);

std::string www(const std::string& rest) { return "https://www." + Host + rest; }
std::string other(const std::string& rest) { return "https://other." + Host + rest; }
std::string asset(const std::string& rest) { return std::string(config::LocalAssetOrigin) + rest; }

// What the shell marker left in the page: [typeof __pvShell, __pvShellHere,
// the session storage mark].
constexpr const char* ModeNow =
    "[typeof window.__pvShell,"
    " window.__pvShellHere === undefined ? null : window.__pvShellHere,"
    " (() => { try { return sessionStorage.getItem('pvShellHere'); } catch (e) { return "
    "'unusable'; } })()]";
// These are compared as text with what page.json returns, so spacing and order count. The three
// places follow ModeNow: here the marker object exists, the here flag is undefined (reported as
// null) and storage holds no mark.
const std::string Shell = R"(["object",null,null])";
// Here-mode takes the marker object away instead of adding to it: __pvShell is undefined, the flag
// is true and the mark is the string "1", not a number.
const std::string Here = R"(["undefined",true,"1"])";
// What a document looks like when the marker script has left nothing in it, as on hosts other than
// the service's.
const std::string Neither = R"(["undefined",null,null])";
// On a document whose session storage throws (an opaque origin).
const std::string ShellNoStorage = R"(["object",null,"unusable"])";
// The flag can be true without a mark, since a document's own address is enough to switch it on.
const std::string HereNoStorage = R"(["undefined",true,"unusable"])";

// Yields null when there is no button, because `b &&` stops there, so an absent button reads as
// the text "null". The count uses querySelectorAll since getElementById would hide a second button
// with the same id.
constexpr const char* ButtonNow =
    "(() => { const b = document.getElementById('pv-shell-back');"
    " return b && { tag: b.tagName, type: b.type, text: b.textContent, style: "
    "b.getAttribute('style'),"
    " last: document.body.lastElementChild === b, count: "
    "document.querySelectorAll('#pv-shell-back').length }; })()";

// The style is compared as the attribute's exact text, so reordering or respacing the declarations
// in the button script fails every test that uses this. The three escaped bytes are the UTF-8 form
// of the left arrow, U+2190.
Json expected_button() {
  return Json{
      {"tag", "BUTTON"},
      {"type", "button"},
      {"text", "\xe2\x86\x90 Back to chart"},
      {"style",
       "position:fixed;left:16px;top:16px;z-index:2147483647;height:40px;padding:0 16px;"
       "border:1px solid rgba(255,255,255,.25);border-radius:20px;background:#0B0E14;color:#fff;"
       "font:600 14px -apple-system,sans-serif;cursor:pointer;box-shadow:0 4px 14px "
       "rgba(0,0,0,.3)"},
      {"last", true},
      {"count", 1}};
}

// The value of an expression in the top frame, parsed.
Json value_of(display_test::PageDriver& page, const std::string& expression) {
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
  // fails the comparison at the caller instead of ending the test with a throw.
  return Json::parse(page.json(expression), nullptr, false);
}

// ---------------------------------------------------------------------------
// The shell marker

TEST(ShellMarker, ServicePagesSeeItWhenTheirFirstScriptRuns) {
  with_shell([](ShellSession& s) {
    for (const std::string& uri : {service("/about"), www("/pricing")}) {
      SCOPED_TRACE(uri);
      // Taken before the load, so that the wait below accepts only reports that this load causes
      // and cannot miss one sent before the load ends.
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(uri));
      // report.js is the page's first script; it reports what it found.
      auto seen =
          s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "script"}, {"url", uri}});
      ASSERT_TRUE(seen);
      // The keys are an array, so their order is part of the check: v first, then platform.
      const Json marker = {{"type", "object"},
                           {"v", 1},
                           {"platform", std::string(config::PlatformWord)},
                           {"frozen", true},
                           {"keys", {"v", "platform"}}};
      EXPECT_EQ((*seen)["shell"], marker);
      EXPECT_EQ((*seen)["shellHere"], nullptr);
      EXPECT_EQ((*seen)["standalone"], true);
    }
  });
}

// Freezing protects the object's own properties, not the global that names it, so the table checks
// both: the writes to the object fail while the window property stays writable.
TEST(ShellMarker, IsFrozenWithExactlyItsVersionAndPlatform) {
  struct Case {
    const char* expression;
    std::string expected;
  };
  // Wraps a statement in a strict-mode function that returns the name of the error it threw, or
  // 'no error'. For "delete __pvShell.v" on a frozen object that is "TypeError"; in sloppy code
  // the same statement would fail silently.
  auto strict = [](const char* statement) {
    return std::string("(() => { 'use strict'; try { ") + statement +
           "; return 'no error'; } catch (e) { return e.name; } })()";
  };
  // Expected values are JSON text, so strings carry their quotes: the number 1 is 1, while a type
  // name is "number" with quotes.
  const std::vector<Case> cases = {
      {"__pvShell.v", "1"},
      {"typeof __pvShell.v", "\"number\""},
      {"__pvShell.platform", script_string(config::PlatformWord)},
      {"Object.getOwnPropertyNames(__pvShell)", R"(["v","platform"])"},
      {"Object.isFrozen(__pvShell)", "true"},
      {"typeof window.__pvShellHere", "\"undefined\""},
      // Strict-mode code is told; sloppy code changes nothing.
      {"(() => { __pvShell.v = 2; __pvShell.platform = 'x'; __pvShell.extra = 1; delete "
       "__pvShell.v;"
       " return [__pvShell.v, __pvShell.platform, 'extra' in __pvShell]; })()",
       Json{1, std::string(config::PlatformWord), false}.dump()},
      // The global itself is a plain property that the page may replace.
      {"Object.getOwnPropertyDescriptor(window, '__pvShell').writable", "true"},
  };
  // One attempt for each kind of change a frozen object refuses: writing either property, adding
  // one, deleting one and redefining one.
  const std::vector<std::string> strict_attempts = {
      strict("__pvShell.v = 2"), strict("__pvShell.platform = 'x'"), strict("__pvShell.extra = 1"),
      strict("delete __pvShell.v"), strict("Object.defineProperty(__pvShell, 'v', { value: 2 })")};
  with_shell([&](ShellSession& s) {
    // The window opened on the chart page of the service.
    for (const auto& c : cases) EXPECT_EQ(s.page.json(c.expression), c.expected) << c.expression;
    for (const auto& attempt : strict_attempts)
      EXPECT_EQ(s.page.json(attempt), "\"TypeError\"") << attempt;
    // Read once more after all the attempts, since an error alone does not show that the value
    // stayed the same.
    EXPECT_EQ(s.page.json("__pvShell.v"), "1");
  });
}

// ---------------------------------------------------------------------------
// Here-mode, step by step: each step loads an address and says what the
// marker left in that document.

struct Step {
  // The full address to load. The steps of a scenario share one window, so what an earlier step
  // left in session storage decides the result of a later one.
  std::string uri;
  // One of the JSON texts above, compared with ModeNow once the address has loaded.
  std::string mode;
};
struct Scenario {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<Step> steps;
};

// A plain page after the deciding one is what shows the stored mark. In the first scenario /about
// is Here while the mark stands, /CHART removes it, and the same /about then gives Shell. In the
// one about separate origins, /chart on the bare host leaves the www mark alone, so
// www("/pricing") is still Here afterwards.
std::vector<Scenario> here_mode_scenarios() {
  return {
      {"KeptAcrossServicePagesEndedByTheChart",
       {{std::string(config::SignInHereUrl), Here},
        {service("/about"), Here},
        {service("/pricing?tab=2"), Here},
        {service("/CHART"), Shell},
        {service("/about"), Shell}}},
      {"ChartPathInAnyCaseEndsItLongerSegmentsDoNot",
       {{service("/about?pvshell=here"), Here},
        {service("/charts"), Here},
        {service("/chart-room"), Here},
        {service("/about/chart"), Here},
        {service("/Chart/"), Shell},
        {service("/about?pvshell=here"), Here},
        {service("/chart/2024"), Shell},
        {service("/about?a=1&pvshell=here&b=2"), Here},
        {ChartUrl, Shell}}},
      {"TheParameterWinsOverTheChartPath",
       {{service("/chart?pvshell=here"), Here}, {service("/about"), Here}}},
      {"EachServiceOriginHoldsItsOwnMark",
       {{www("/about?pvshell=here"), Here},
        {service("/about"), Shell},
        {www("/pricing"), Here},
        {service("/chart"), Shell},
        {www("/pricing"), Here}}},
      {"OtherHostsNeitherSetNorEndIt",
       {{service("/about?pvshell=here"), Here},
        {other("/chart"), Neither},
        {evil("/about?pvshell=here"), Neither},
        {service("/pricing"), Here},
        {other("/about?pvshell=here"), Neither},
        {service("/chart"), Shell},
        {evil("/about?pvshell=here"), Neither},
        {service("/about"), Shell}}},
      // /sandboxed is served with an opaque origin: its storage throws.
      {"WithoutStorageOnlyTheDocumentsOwnAddressCounts",
       {{service("/about?pvshell=here"), Here},
        {service("/sandboxed"), ShellNoStorage},
        {service("/sandboxed?pvshell=here"), HereNoStorage},
        {service("/sandboxed?next=1"), ShellNoStorage},
        {service("/about"), Here},
        {service("/chart"), Shell},
        {service("/sandboxed?pvshell=here"), HereNoStorage},
        {service("/about"), Shell}}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Scenario. Without it a failure would print the struct's raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// Holds no state of its own: each scenario gets its session from with_shell inside the test body.
class HereMode : public testing::TestWithParam<Scenario> {};

TEST_P(HereMode, FollowsTheAddressesLoaded) {
  with_shell([](ShellSession& s) {
    for (const auto& step : GetParam().steps) {
      // A failed load ends the scenario, because the steps after it would start from the wrong
      // mark.
      ASSERT_TRUE(s.page.load(step.uri));
      EXPECT_EQ(s.page.json(ModeNow), step.mode) << step.uri;
    }
  });
}

// Without the name function the scenarios would be numbered. With it, a single one can be picked
// by a filter such as *TheParameterWinsOverTheChartPath.
INSTANTIATE_TEST_SUITE_P(Scenarios, HereMode, testing::ValuesIn(here_mode_scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// The parameter must stand between ? or & on the left and &, # or the end on the right, with its
// case and spelling exact. So ?a=1&pvshell=here counts, while ?a=pvshell=here is the value of
// another parameter and does not.
TEST(HereModeParameter, OnlyTheExactParameterSwitchesItOn) {
  struct Case {
    // Appended directly to /about, so each entry brings its own ?, # or /.
    const char* after_path;
    bool here;
  };
  static const Case cases[] = {
      {"?pvshell=here", true},    {"?a=1&pvshell=here", true}, {"?pvshell=here&b=2", true},
      {"?pvshell=here&", true},   {"?pvshell=here#top", true}, {"?xpvshell=here", false},
      {"?pvshellx=here", false},  {"?my_pvshell=here", false}, {"?pvshell=herex", false},
      {"?pvshell=here2", false},  {"?pvshell=here%20", false}, {"?pvshell=here/", false},
      {"?pvshell=HERE", false},   {"?PVSHELL=here", false},    {"?pvshell%3Dhere", false},
      {"?a=pvshell=here", false}, {"?pvshell=", false},        {"?pvshell", false},
      {"#pvshell=here", false},   {"/pvshell=here", false},
  };
  with_shell([](ShellSession& s) {
    for (const auto& c : cases) {
      const std::string uri = service("/about") + c.after_path;
      ASSERT_TRUE(s.page.load(uri));
      // A false case expects Shell, which holds only if no mark is left from an earlier case.
      EXPECT_EQ(s.page.json(ModeNow), c.here ? Here : Shell) << uri;
      // Only a case that switched here-mode on needs clearing. Were the mark left in session
      // storage, the false cases that follow would read Here and fail for the wrong reason.
      if (c.here) {
        ASSERT_TRUE(s.page.load(service("/chart")));  // ends it for the next case
      }
    }
  });
}

// The finish page of a browser sign-in ends here-mode. It can only be
// reached the way the shell reaches it: the window asks for the start
// address, the browser is opened, and the callback link is delivered.
TEST(HereModeSignIn, TheFinishPageEndsIt) {
  with_shell([](ShellSession& s) {
    // Here-mode is entered and confirmed first, so that Shell at the end shows a change and not
    // just the starting state.
    ASSERT_TRUE(s.page.load(service("/about?pvshell=here")));
    ASSERT_EQ(s.page.json(ModeNow), Here);

    const std::string state = display_test::start_browser_sign_in(s);
    // A fatal failure inside a helper does not stop its caller. This check keeps the test from
    // going on with a state that was never obtained.
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    // The link carries the state of the sign-in just started, together with a made-up code of 48
    // characters.
    std::string callback = "plotvane://auth?code=" + std::string(48, 'c') + "&state=" + state;
    ASSERT_TRUE(s.page.run_to_load(
        [&] { s.app.deep_link().announce({callback}); },
        [](const std::string& uri) { return uri.rfind(service("/app-connect/finish#"), 0) == 0; }));
    EXPECT_EQ(s.page.json(ModeNow), Shell);
    // A plain page afterwards shows that the stored mark is gone too, and not only that the finish
    // page itself came up as Shell.
    ASSERT_TRUE(s.page.load(service("/about")));
    EXPECT_EQ(s.page.json(ModeNow), Shell);
  });
}

// ---------------------------------------------------------------------------
// The display-mode override

TEST(DisplayMode, OnlyTheStandaloneQueryAfterTrimmingIsAnsweredTrue) {
  // The argument, as script; `real` is the same query put to a frame's
  // window, which carries none of the shell's scripts.
  static const struct {
    // Pasted into the script unquoted, so an entry is a whole JavaScript expression. That is how
    // an object with a toString method can stand in the table next to strings.
    const char* argument;
    // False does not mean that the query fails to match, only that it gets the engine's own
    // answer: '(min-width: 1px)' may well be true. The spacing and case entries show that the text
    // is compared, not parsed as a media query.
    bool standalone;
  } cases[] = {
      {"'(display-mode: standalone)'", true},
      {"'  (display-mode: standalone)  '", true},
      {R"('\n\t(display-mode: standalone)\r\n')", true},
      {"{ toString() { return '(display-mode: standalone)'; } }", true},
      {"'(display-mode:standalone)'", false},
      {"'(display-mode:  standalone)'", false},
      {"'(DISPLAY-MODE: standalone)'", false},
      {"'(display-mode: standalone) and (min-width: 1px)'", false},
      {"'(display-mode: browser)'", false},
      {"'(min-width: 1px)'", false},
      {"'screen'", false},
  };
  with_shell([](ShellSession& s) {
    // The frame is left in the document for the whole test, since every case below asks its window
    // for the real answer. It has no address, so its window can be used as soon as it is appended.
    ASSERT_EQ(s.page.json(
                  "(() => { const f = document.createElement('iframe'); f.id = 'real';"
                  " document.body.appendChild(f); return typeof f.contentWindow.matchMedia; })()"),
              "\"function\"");
    for (const auto& c : cases) {
      const std::string expression =
          std::string("(() => { const q = ") + c.argument +
          "; const m = window.matchMedia(q);"
          " const real = document.getElementById('real').contentWindow.matchMedia(q);"
          " return { matches: m.matches, real: real.matches, media: m.media === real.media,"
          " list: m instanceof MediaQueryList }; })()";
      // Parsed without exceptions, so a script error ends in the assertion below, which prints
      // what the page really returned.
      Json answer = Json::parse(s.page.json(expression), nullptr, false);
      ASSERT_TRUE(answer.is_object()) << c.argument << ": " << s.page.json(expression);
      // Both lists are built from the same argument; only here may they differ, and only in
      // `matches`. The media text must agree in every case.
      if (c.standalone)
        EXPECT_TRUE(answer["matches"].get<bool>()) << c.argument;
      else
        EXPECT_EQ(answer["matches"], answer["real"]) << c.argument;
      EXPECT_TRUE(answer["media"].get<bool>()) << c.argument;
      EXPECT_TRUE(answer["list"].get<bool>()) << c.argument;
    }
    EXPECT_EQ(s.page.json("document.getElementById('real').contentWindow"
                          ".matchMedia('(display-mode: standalone)').matches"),
              "false")
        << "the real answer is not standalone, so the cases above tell the two apart";
  });
}

// The query has spaces around it, yet `media` comes back in the engine's trimmed form. An unset
// onchange is null, whose typeof is "object", and dispatchEvent gives true because nothing
// cancelled the event.
TEST(DisplayMode, TheAnsweredListIsTheRealOneForEverythingButMatches) {
  with_shell([](ShellSession& s) {
    // The list's methods are the real list's, bound to it: these throw
    // "Illegal invocation" on a plain proxy.
    EXPECT_EQ(
        s.page.json(
            "(() => { const m = matchMedia(' (display-mode: standalone) '); const f = () => {};"
            " m.addEventListener('change', f); m.removeEventListener('change', f);"
            " m.addListener(f); m.removeListener(f);"
            " return [m.matches, m.media, typeof m.onchange, m.dispatchEvent(new Event('x'))]; "
            "})()"),
        R"json([true,"(display-mode: standalone)","object",true])json");
    // Style sheets keep the real display mode.
    EXPECT_EQ(s.page.json("(() => { const style = document.createElement('style');"
                          " style.textContent = '#probe { color: rgb(1, 2, 3); }"
                          " @media (display-mode: standalone) { #probe { color: rgb(4, 5, 6); } }';"
                          " document.head.appendChild(style); const p = "
                          "document.createElement('p'); p.id = 'probe';"
                          " document.body.appendChild(p); return getComputedStyle(p).color; })()"),
              "\"rgb(1, 2, 3)\"");
    // A missing argument fails as it does without the override.
    EXPECT_EQ(
        s.page.json(
            "(() => { try { matchMedia(); return 'no error'; } catch (e) { return e.name; } })()"),
        "\"TypeError\"");
  });
}

// ---------------------------------------------------------------------------
// Which hosts get what

TEST(Hosts, OnlyTheServiceHostAndItsWwwFormGetGlobalsAndOverrideEveryHostGetsTheButton) {
  static const struct {
    // A pointer to one of the address helpers, so that the same two paths can be put on each host.
    std::string (*origin)(const std::string&);
    bool service;
  } cases[] = {{service, true}, {www, true}, {other, false}, {evil, false}};
  with_shell([](ShellSession& s) {
    for (const auto& c : cases) {
      for (const char* path : {"/about", "/about?pvshell=here"}) {
        const std::string uri = c.origin(path);
        SCOPED_TRACE(uri);
        ASSERT_TRUE(s.page.load(uri));
        if (c.service) {
          // Accepts Shell as well as Here, because the two paths lead to different modes. The
          // exact mode is the concern of the here-mode tests.
          EXPECT_NE(s.page.json(ModeNow), Neither);
          EXPECT_EQ(s.page.json("matchMedia('(display-mode: standalone)').matches"), "true");
        } else {
          EXPECT_EQ(s.page.json(ModeNow), Neither);
          EXPECT_EQ(s.page.json("matchMedia('(display-mode: standalone)').matches"), "false");
          // A built-in function's source text contains [native code], while a replacement written
          // in script would show its own source. This tells an untouched matchMedia from an
          // override that happens to answer false.
          EXPECT_EQ(s.page.json("String(window.matchMedia).includes('[native code]')"), "true");
        }
        // Checked for both paths on every host: the button depends neither on the host nor on
        // here-mode.
        EXPECT_EQ(value_of(s.page, ButtonNow), expected_button());
      }
      if (c.service) {
        ASSERT_TRUE(s.page.load(c.origin("/chart")));  // out of here-mode again
      }
    }
  });
}

// ---------------------------------------------------------------------------
// The back-to-chart button

TEST(BackButton, ShownOnEveryPageButTheChartPageAndTheShellsOwnPages) {
  struct Case {
    std::string uri;
    bool shown;
  };
  const std::vector<Case> cases = {
      {service("/about"), true},
      {www("/pricing"), true},
      // The button's chart test is case-sensitive, unlike the marker's.
      {service("/Chart"), true},
      {service("/charts"), true},
      {service("/about/chart"), true},
      {other("/chart"), true},
      {evil("/chart"), true},
      {service("/sandboxed"), true},
      {ChartUrl, false},
      {service("/chart/"), false},
      {www("/chart/2024"), false},
      {asset("/waiting.html"), false},
      {asset("/index.html"), false},
      {asset("/no-such-page"), false},
  };
  with_shell([&](ShellSession& s) {
    for (const auto& c : cases) {
      ASSERT_TRUE(s.page.load(c.uri));
      // Shown once the content is parsed, which is before the load ends.
      if (c.shown) {
        EXPECT_EQ(value_of(s.page, ButtonNow), expected_button()) << c.uri;
      } else {
        // Absence can only be judged after a wait, since the button's timer could still add it
        // after the load. Two periods of 500 ms give it that chance before the null is read.
        s.page.let_timers_run(TwoSyncPeriods);
        EXPECT_EQ(s.page.json(ButtonNow), "null") << c.uri;
      }
    }
  });
}

TEST(BackButton, FollowsAddressChangesWithoutANewDocumentAndComesBackWhenRemoved) {
  // Counts every match, so a duplicate shows up as "2" and a missing button as "0".
  constexpr const char* Present = "document.querySelectorAll('#pv-shell-back').length";
  with_shell([&](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    ASSERT_EQ(s.page.json(Present), "1");
    // The steps build on one another in a single document. The pushes and the replace swap the
    // button out and in as the path enters and leaves /chart; the last step stays on /pricing and
    // removes the element by hand, so the expected "1" means that it was put back.
    static const struct {
      const char* change;
      const char* count;
    } steps[] = {
        {"history.pushState(null, '', '/chart')", "0"},
        {"history.pushState(null, '', '/Chart')", "1"},
        {"history.replaceState(null, '', '/chart/sub?x=1')", "0"},
        {"history.pushState(null, '', '/pricing')", "1"},
        {"(window.removed = document.getElementById('pv-shell-back')).remove()", "1"},
    };
    for (const auto& step : steps) {
      s.page.json(step.change);
      s.page.let_timers_run(TwoSyncPeriods);
      EXPECT_EQ(s.page.json(Present), step.count) << "after " << step.change;
    }
    // The removed element was kept on window, which survives because no new document was loaded.
    // The comparison shows that the button now there is a newly made one.
    EXPECT_EQ(s.page.json("document.getElementById('pv-shell-back') !== window.removed"), "true");
    EXPECT_EQ(value_of(s.page, ButtonNow), expected_button());
  });
}

// Appended last, so that the page's first-child rules see its own first
// element; and not moved again once there, which would take the focus from
// it.
TEST(BackButton, LeavesThePagesFirstChildAloneAndKeepsItsPlaceAndFocus) {
  with_shell([&](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    EXPECT_EQ(s.page.json("document.querySelector('body > :first-child') !== "
                          "document.getElementById('pv-shell-back')"),
              "true");
    // The page counts the button's lookups, one each time it is kept in step.
    s.page.json(
        "(() => { const b = document.getElementById('pv-shell-back'); b.focus();"
        " document.body.appendChild(document.createElement('footer'));"
        " const find = document.getElementById; window.syncs = 0;"
        " document.getElementById = function (id) {"
        " if (id === 'pv-shell-back') ++window.syncs; return find.call(document, id); }; })()");
    // Two lookups after the footer was added mean that the script has twice had the chance to move
    // the button back to the end. The polled expression reads only the counter, so the waiting
    // does not raise it.
    ASSERT_TRUE(
        display_test::wait_until([&] { return s.page.json("window.syncs >= 2") == "true"; }));
    // The footer still being last shows that the button was not appended again, and the active
    // element shows that it kept the focus.
    EXPECT_EQ(s.page.json("[document.activeElement.id, document.body.lastElementChild.tagName]"),
              R"(["pv-shell-back","FOOTER"])");
  });
}

TEST(BackButton, AClickLoadsTheChartAndAddsAHistoryEntry) {
  with_shell([](ShellSession& s) {
    for (const std::string& uri : {service("/about"), evil("/pricing")}) {
      SCOPED_TRACE(uri);
      ASSERT_TRUE(s.page.load(uri));
      ASSERT_EQ(value_of(s.page, ButtonNow), expected_button());
      const std::string before = s.page.json("history.length");
      // A real pointer click where the button is drawn, over the page.
      ASSERT_TRUE(s.page.run_to_load(
          [&] { ASSERT_TRUE(display_test::click_element(s.page, "pv-shell-back")); },
          [](const std::string& loaded) { return loaded == ChartUrl; }));
      // One more entry means that the chart was added to the history; replacing the current entry
      // would leave the length as it was.
      EXPECT_EQ(s.page.json("history.length"), std::to_string(std::stoi(before) + 1));
      // The length alone does not say which page lies behind the chart, so the web view's own list
      // is asked for it.
      WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(
          webkit_web_view_get_back_forward_list(s.page.view()));
      ASSERT_TRUE(back);
      EXPECT_EQ(webkit_back_forward_list_item_get_uri(back), uri);
      EXPECT_EQ(s.page.json(ButtonNow), "null");
    }
  });
}

// ---------------------------------------------------------------------------
// Frames

TEST(SubFrames, GetNoGlobalsNoOverrideAndNoButton) {
  // The top page is given the frame's address in its src parameter. In the second case that
  // address is percent-encoded, and the frame reports it decoded and absolute, as
  // /about?pvshell=here on the service host.
  struct Case {
    std::string top;
    std::string frame;  // the frame's address, as the frame reports it
  };
  const std::vector<Case> cases = {
      {service("/frame?src=/about"), service("/about")},
      {service("/frame?src=%2Fabout%3Fpvshell%3Dhere"), service("/about?pvshell=here")},
      {service("/frame?src=" + www("/about")), www("/about")},
      {evil("/frame?src=" + service("/pricing")), service("/pricing")},
      {other("/frame?src=" + service("/chart")), service("/chart")},
  };
  with_shell([&](ShellSession& s) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.top);
      // Taken before the load, as the frame's report may arrive before the load is over. The
      // "top": false condition below keeps the top document's own report from being taken for it.
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(c.top));
      // Sent once the button's 500 ms cycle has surely run in the frame.
      auto seen = s.stand_in.wait_for(
          since, {{"kind", "report"}, {"event", "settled"}, {"top", false}, {"url", c.frame}});
      ASSERT_TRUE(seen);
      EXPECT_EQ((*seen)["shell"], nullptr);
      EXPECT_EQ((*seen)["shellHere"], nullptr);
      EXPECT_EQ((*seen)["standalone"], false);
      EXPECT_EQ((*seen)["button"], nullptr);
      // The top document keeps its own: the frame's address set no mark.
      const bool service_top = c.top.starts_with(service("/"));
      // A frame on the top page's own origin shares its session storage, so a mark set by the
      // frame in the second case would appear here as "1" in the third place.
      EXPECT_EQ(s.page.json(ModeNow), service_top ? Shell : Neither);
      EXPECT_EQ(value_of(s.page, ButtonNow), expected_button());
    }
  });
}

}  // namespace
