#include "page_driver.h"

#include <webkit/webkit.h>

#include <cstdlib>

#include "config/build_config.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace display_test {
namespace {

// Where the recording browser puts what it is asked to open; the recording
// scheme handler takes mail and phone links, so no real program opens.
void install_recording_browser(const StandIn& stand_in) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(config_home && data_home)
      << "run the display tests through tests/display/with-display";
  const std::string script =
      std::string(PLOTVANE_SOURCE_DIR) + "/tests/fixtures/recording_browser.py";
  const std::string log = std::string(data_home) + "/recording-browser.log";
  const std::string report_to = stand_in.address();
  // These pointers borrow from the strings above, which must outlive the spawn; the closing null
  // ends the list.
  const char* argv[] = {"/usr/bin/python3",
                        script.c_str(),
                        "install",
                        "--config-home",
                        config_home,
                        "--data-home",
                        data_home,
                        "--log",
                        log.c_str(),
                        "--report-to",
                        report_to.c_str(),
                        "--scheme-handler",
                        "mailto",
                        "--scheme-handler",
                        "tel",
                        nullptr};
  int status = -1;
  GError* error = nullptr;
  // Waits for the installer to exit, so its work is done before the shell starts.
  const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT,
                                nullptr, nullptr, nullptr, nullptr, &status, &error);
  // Copied before the error is freed; stays empty when the installer ran but exited with a
  // failure.
  const std::string why = error ? error->message : "";
  if (error) g_error_free(error);
  ASSERT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
      << "recording browser not installed " << why;
}

}  // namespace

PageDriver::PageDriver(WebKitWebView* view) : view_(view), loads_(view) {}

PageDriver::~PageDriver() = default;

testing::AssertionResult PageDriver::wait_for_first_load() {
  auto result = loads_.wait_for_first_load().as_assertion();
  if (!result) return result << " (the window's first page)";
  return result;
}

testing::AssertionResult PageDriver::run_to_load(
    const std::function<void()>& start, const std::function<bool(const std::string&)>& expected) {
  return loads_.run_to_load(start, expected).as_assertion();
}

testing::AssertionResult PageDriver::load(const std::string& uri) {
  auto result = run_to_load([&] { webkit_web_view_load_uri(view_, uri.c_str()); },
                            [&](const std::string& loaded) { return same_address(loaded, uri); });
  if (!result) return result << " (loading " << uri << ")";
  return result;
}

std::string PageDriver::json(const std::string& expression) {
  // The newline before the closing bracket keeps an expression ending in a // comment from
  // swallowing it. JSON.stringify gives no string for undefined, hence the separate case.
  return run_js(view_,
                "const value = (" + expression +
                    "\n); return value === undefined ? 'undefined' : JSON.stringify(value);");
}

void PageDriver::let_timers_run(std::chrono::milliseconds duration) {
  // The condition never holds, so the wait lasts the whole duration and its result means nothing.
  wait_until([] { return false; }, duration);
}

std::string PageDriver::uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

void with_shell(const std::function<void(ShellSession&)>& body) {
  auto stand_in = StandIn::start();
  ASSERT_TRUE(stand_in) << "the stand-in service did not start";
  install_recording_browser(*stand_in);
  // A failed ASSERT inside the installer returns only from the installer; without this check the
  // shell would start with no recording browser.
  if (testing::Test::HasFatalFailure()) return;
  run_shell([&](platform::App& app) {
    auto window = app.window("main");
    ASSERT_TRUE(window);
    PageDriver page(window->web_view());
    ASSERT_TRUE(page.wait_for_first_load());
    // Holds references to locals of this callback, so a body must not keep the session after it
    // returns.
    ShellSession session{app, page, *stand_in};
    body(session);
  });
}

namespace {

// ASSERT macros need a function returning void, so the state goes out through a parameter.
void start_browser_sign_in_into(ShellSession& s, std::string& state) {
  const std::string start = "https://" + std::string(config::ServiceHost) + "/app-connect/start";
  // Taken before the load, so a browser report that arrives ahead of the waiting page still
  // counts.
  const long since = s.stand_in.last_seq();
  ASSERT_TRUE(
      s.page.run_to_load([&] { webkit_web_view_load_uri(s.page.view(), start.c_str()); },
                         [](const std::string& uri) { return uri == config::WaitingPageUrl; }));
  auto opened = s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "browser_opened"}});
  ASSERT_TRUE(opened) << "the browser was not asked to open the sign-in";
  const std::string browser_url = (*opened)["url"].get<std::string>();
  auto at = browser_url.find("&state=");
  ASSERT_NE(at, std::string::npos) << browser_url;
  // Skips the 7 characters of "&state=": in "?a=1&state=XY&b=2" at is 4, the value starts at 11
  // and the next & is at 13, giving "XY". With no later &, substr runs to the end.
  state = browser_url.substr(at + 7, browser_url.find('&', at + 7) - (at + 7));
}

}  // namespace

std::string start_browser_sign_in(ShellSession& s) {
  std::string state;
  start_browser_sign_in_into(s, state);
  return state;
}

}  // namespace display_test
