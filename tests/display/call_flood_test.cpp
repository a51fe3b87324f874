// Pages that call the shell without end: each call is still refused with
// the exact text, while the UI process sees a bounded number of them and
// the window's own actions go on.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <chrono>
#include <string>
#include <utility>

#include "config/build_config.h"
#include "platform/web/call_channel.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::load_html;
using display_test::LoadWatch;
using display_test::run_js;
using display_test::run_pending;
using display_test::run_shell;
using display_test::wait_for_opening_page;
using display_test::wait_until;

// Counts the calls that reach the UI process, from every window.
class CrossingCount {
 public:
  CrossingCount()
      : signal_(g_signal_lookup("script-message-with-reply-received",
                                WEBKIT_TYPE_USER_CONTENT_MANAGER)),
        hook_(g_signal_add_emission_hook(
            signal_, 0,
            [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
              ++*static_cast<int*>(data);
              return TRUE;
            },
            &times_, nullptr)) {}
  ~CrossingCount() { g_signal_remove_emission_hook(signal_, hook_); }
  CrossingCount(const CrossingCount&) = delete;
  CrossingCount& operator=(const CrossingCount&) = delete;

  int take() { return std::exchange(times_, 0); }
  int seen() const { return times_; }

 private:
  int times_ = 0;
  guint signal_;
  gulong hook_;
};

// A window of its own for the calling page, so that the main window's
// action can run while the page's calls are answered.
WebKitWebView* foreign_page(platform::App& app) {
  auto window = platform::WebViewWindowBuilder(app, "foreign", "about:blank").build();
  if (!window) return nullptr;
  WebKitWebView* view = window.value().web_view();
  LoadWatch loads(view);
  if (!loads.wait_for_first_load().finished()) return nullptr;
  return load_html(view, "<!doctype html><p>foreign</p>", "https://evil.example/flood") ? view
                                                                                        : nullptr;
}

// Page helpers: a call through the stub, and one sent as the stub's event
// straight to the channel's other end, each giving the message it failed with.
constexpr const char* Callers = R"js(
  window.viaStub = async function (name, args) {
    try { await window.__pvPlatform.invoke(name, args); return 'resolved'; }
    catch (e) { return e.message; }
  };
  var replies = new Map();
  document.addEventListener('pv-platform-reply', function (event) {
    var reply = JSON.parse(event.detail);
    var resolve = replies.get(reply.id);
    if (!resolve) return;
    replies.delete(reply.id);
    resolve(reply.ok ? 'resolved' : reply.value);
  }, true);
  var nextId = 1e6;
  window.asEvent = function (textFor) {
    var id = nextId++;
    return new Promise(function (resolve) {
      replies.set(id, resolve);
      document.dispatchEvent(new CustomEvent('pv-platform-call', {detail: textFor(id)}));
    });
  };
  return 'ready';
)js";

TEST(CallFlood, EveryCallIsRefusedWhileFewReachTheWindowAndBackToChartGoesOn) {
  run_shell([](platform::App& app) {
    WebKitWebView* main_view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_opening_page(main_view));
    // Nothing serves the chart here: each chart load gives way to the error page.
    const std::string error_page = std::string(config::ErrorPageUrl) + "?what=offline";
    WebKitWebView* view = foreign_page(app);
    ASSERT_TRUE(view);
    ASSERT_EQ(run_js(view, Callers), "ready");

    struct Flood {
      const char* what;
      int calls;
      bool chained;        // each call made once the last is answered
      const char* call;    // a page expression of call i's answer
      const char* answer;  // a page string literal
    };
    static const Flood floods[] = {
        {"small calls", 3000, false, "viaStub('window:minimize', {i: i})",
         "'Command window:minimize not allowed by ACL'"},
        {"calls just under the size cap", 300, false,
         "viaStub('window:close', {data: 'x'.repeat(60 * 1024)})",
         "'Command window:close not allowed by ACL'"},
        {"calls sent as the stub's event", 3000, false,
         R"(asEvent(function (id) { return JSON.stringify({id: id, name: 'opener:open_url'}); }))",
         "'Command opener:open_url not allowed by ACL'"},
        {"a chain of calls", 300, true, "viaStub('window:set_size', {i: i})",
         "'Command window:set_size not allowed by ACL'"},
    };
    CrossingCount crossed;
    LoadWatch loads(main_view);
    for (const auto& flood : floods) {
      crossed.take();
      const auto started = std::chrono::steady_clock::now();
      const std::string calls = std::to_string(flood.calls);
      // Every call of the flood is made before the script returns, but
      // those of a chain, each of which waits for the last one's answer.
      std::string flood_script =
          "window.flood = (async function () { var answers = []; for (var i = 0; i < ";
      flood_script += calls;
      flood_script += "; i++) answers.push(";
      flood_script += flood.chained ? "await " : "";
      flood_script += flood.call;
      flood_script += "); return Promise.all(answers); })(); return 'sent'";
      ASSERT_EQ(run_js(view, flood_script), "sent") << flood.what;
      EXPECT_TRUE(loads
                      .run_to_load(
                          [&] {
                            g_action_group_activate_action(G_ACTION_GROUP(app.gtk_application()),
                                                           "item.back-to-chart", nullptr);
                          },
                          [&](const std::string& uri) { return uri == error_page; })
                      .ended())
          << flood.what;
      EXPECT_EQ(run_js(view, std::string("var answers = await window.flood; var other = "
                                         "answers.filter(function (a) { return a !== ") +
                                 flood.answer +
                                 "; }); return answers.length + ' answers, ' + other.length + "
                                 "' others ' + JSON.stringify(other.slice(0, 3))"),
                calls + " answers, 0 others []")
          << flood.what;
      // A chain has one call awaiting at a time, but no more than the
      // second's share reach the window in each second it runs.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
      EXPECT_LE(crossed.take(), flood.chained
                                    ? platform::MaxCallsPerSecond * static_cast<int>(seconds + 1)
                                    : platform::MaxCallsInFlight)
          << flood.what;
    }
  });
}

// Past the bound the page's end answers for the window: every call gets the
// words the window itself gives it, odd ones included.
TEST(CallFlood, CallsPastTheBoundGetTheWindowsOwnWords) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = foreign_page(app);
    ASSERT_TRUE(view);
    struct Case {
      const char* call;    // a page expression of the answer
      const char* answer;  // as JSON text
    };
    static const Case cases[] = {
        {R"(viaStub('window:minimize'))", R"("Command window:minimize not allowed by ACL")"},
        {R"(viaStub(42))", R"("Command  not allowed by ACL")"},
        {R"(viaStub('\\ud800'))", R"("Command \\ud800 not allowed by ACL")"},
        {R"(viaStub('\ud83d\ude00'))", R"("Command 😀 not allowed by ACL")"},
        {R"(viaStub('\ud83d'))", R"("Command  not allowed by ACL")"},
        {R"(viaStub('a', {s: '\udc00'}))", R"("Command  not allowed by ACL")"},
        {R"(viaStub('a\u0000b'))", R"("Command a")"},
        {R"(asEvent(id => '{"id":' + id + ',"name":"a\ud800b"}'))",
         R"("Command  not allowed by ACL")"},
        {R"(asEvent(id => '{"id":' + id + ',"name":"\\ud83d\\ude00"}'))",
         R"("Command 😀 not allowed by ACL")"},
        {R"(asEvent(id => '{"id":' + id + ',"\\u006eame":"a","name":"b"}'))",
         R"("Command b not allowed by ACL")"},
        {R"(asEvent(id => '{"id":' + id + ',"name":"a","x":-1e400}'))",
         R"("Command  not allowed by ACL")"},
        {R"(asEvent(id => '{"id":' + id + ',"name":"a","x":1e-400}'))",
         R"("Command a not allowed by ACL")"},
        {R"(asEvent(id => '{"id":' + id + ',"__proto__":{"name":"a"}}'))",
         R"("Command  not allowed by ACL")"},
        {R"(asEvent(id => '{"id":' + id + ',"name":"a","x":' + '['.repeat(20000) +
                       ']'.repeat(20000) + '}'))",
         R"("Command a not allowed by ACL")"},
    };
    CrossingCount crossed;
    const std::string fill = std::to_string(platform::MaxCallsInFlight);
    for (const auto& c : cases) {
      // A document of its own, so that the second's share is whole.
      ASSERT_TRUE(load_html(view, "<!doctype html><p>foreign</p>", "https://evil.example/flood"));
      ASSERT_EQ(run_js(view, Callers), "ready");
      crossed.take();
      EXPECT_EQ(run_js(view, std::string("return JSON.stringify(await ") + c.call + ")"), c.answer)
          << "alone: " << c.call;
      EXPECT_EQ(crossed.take(), 1) << c.call;
      EXPECT_EQ(run_js(view, "var fill = []; for (var k = 0; k < " + fill +
                                 "; k++) fill.push(viaStub('filler')); var answer = " + c.call +
                                 "; await Promise.all(fill); return JSON.stringify(await answer)"),
                c.answer)
          << "past the bound: " << c.call;
      EXPECT_EQ(crossed.take(), platform::MaxCallsInFlight) << c.call;
    }
  });
}

// Each document of a page has its share, and a page may have many: the
// window answers no more than its own share a second, and a frame waiting
// for its answers sends no more.
TEST(CallFlood, ManyFramesTogetherGetOnlyTheWindowsShare) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = foreign_page(app);
    ASSERT_TRUE(view);
    constexpr int Frames = 8;
    // As many as a document may send in a second: alone, the frames would
    // bring the window their shares all at once.
    constexpr int CallsEach = platform::MaxCallsPerSecond;
    CrossingCount crossed;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_js(view, "var chains = []; for (var f = 0; f < " + std::to_string(Frames) +
                               R"js(; f++) {
        var frame = document.createElement('iframe');
        frame.srcdoc = '<p>frame</p>';
        chains.push(new Promise(function (loaded) { frame.onload = loaded; }).then(
            async function (frame) {
              var answers = [];
              for (var i = 0; i < )js" +
                               std::to_string(CallsEach) +
                               R"js(; i++) {
                try { await frame.contentWindow.__pvPlatform.invoke('window:close'); }
                catch (e) { answers.push(e.message); }
              }
              return answers;
            }.bind(null, frame)));
        document.body.appendChild(frame);
      }
      var answers = [].concat.apply([], await Promise.all(chains));
      return answers.length + ' ' + answers.every(function (a) {
        return a === 'Command window:close not allowed by ACL'; }))js"),
              std::to_string(Frames * CallsEach) + " true");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    EXPECT_LE(crossed.take(), (platform::MaxWindowCallsPerSecond * static_cast<int>(seconds + 1)) +
                                  (Frames * platform::MaxCallsInFlight));
  });
}

// Documents come and go, each with a share of its own: the window holds no
// more calls than its cap, refusing the rest unread at once, and a frame
// that goes takes what it waits for with it.
TEST(CallFlood, FramesThatComeAndGoLeaveTheWindowNoMoreThanItsCap) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = foreign_page(app);
    ASSERT_TRUE(view);
    auto window = app.window("foreign");
    ASSERT_TRUE(window);
    ASSERT_EQ(run_js(view, Callers), "ready");
    constexpr int Frames = 3 * platform::MaxWindowCallsHeld / platform::MaxCallsInFlight;
    constexpr int Calls = Frames * platform::MaxCallsInFlight;
    CrossingCount crossed;
    ASSERT_EQ(run_js(view,
                     "window.answers = []; window.flooding = []; var loaded = [];"
                     "for (var f = 0; f < " +
                         std::to_string(Frames) + R"js(; f++) {
        var frame = document.createElement('iframe');
        frame.srcdoc = '<p>frame</p>';
        loaded.push(new Promise(function (done) { frame.onload = done; }).then(function (frame) {
          var platform = frame.contentWindow.__pvPlatform;
          for (var i = 0; i < )js" +
                         std::to_string(platform::MaxCallsInFlight) +
                         R"js(; i++)
            platform.invoke('window:close', {data: 'x'.repeat(60 * 1024)}).catch(
                function (e) { answers.push(e.message); });
        }.bind(null, frame)));
        document.body.appendChild(frame);
        flooding.push(frame);
      }
      await Promise.all(loaded);
      return 'sent')js"),
              "sent");
    ASSERT_TRUE(wait_until([&] { return crossed.seen() >= Calls; })) << crossed.seen();
    run_pending();
    EXPECT_LE(window->calls_held(), static_cast<std::size_t>(platform::MaxWindowCallsHeld));
    EXPECT_EQ(run_js(view,
                     "return String(answers.length > 0 && answers.every(function (a) {"
                     " return a === 'Command  not allowed by ACL' ||"
                     " a === 'Command window:close not allowed by ACL'; }))"),
              "true");
    // The frames go: nothing of theirs is left to answer.
    ASSERT_EQ(run_js(view, "flooding.forEach(function (f) { f.remove(); }); return 'gone'"),
              "gone");
    EXPECT_EQ(window->calls_held(), 0U);
    // And the page's own call is answered in its turn, by its name.
    EXPECT_EQ(run_js(view, "return await viaStub('window:minimize')"),
              "Command window:minimize not allowed by ACL");
  });
}

}  // namespace
