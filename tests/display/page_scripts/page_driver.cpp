#include "page_driver.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdlib>

#include "platform/window.h"
#include "shell_fixture.h"

namespace display_test {
namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* log = static_cast<PageDriver::LoadLog*>(data);
  if (event == WEBKIT_LOAD_STARTED) log->started_at.push_back(log->finished.size());
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  log->finished.push_back(uri ? uri : "");
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                        gpointer data) {
  // A load that another load replaces is cancelled, not failed.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    static_cast<PageDriver::LoadLog*>(data)->failures.push_back(std::string(uri ? uri : "") + ": " +
                                                                error->message);
  return FALSE;
}

gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer data) {
  static_cast<PageDriver::LoadLog*>(data)->failures.push_back(std::string(uri ? uri : "") +
                                                              ": certificate not trusted");
  return FALSE;
}

// Where the recording browser puts what it is asked to open.
void install_recording_browser(const StandIn& stand_in) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(config_home && data_home)
      << "run the display tests through tests/display/with-display";
  const std::string script =
      std::string(PLOTVANE_SOURCE_DIR) + "/tests/fixtures/recording_browser.py";
  const std::string log = std::string(data_home) + "/recording-browser.log";
  const std::string report_to = stand_in.address();
  const char* argv[] = {"/usr/bin/python3", script.c_str(), "install",         "--config-home",
                        config_home,        "--data-home",  data_home,         "--log",
                        log.c_str(),        "--report-to",  report_to.c_str(), nullptr};
  int status = -1;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                          nullptr, nullptr, nullptr, &status, &error);
  std::string why = error ? error->message : "";
  if (error) g_error_free(error);
  ASSERT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
      << "recording browser not installed " << why;
}

}  // namespace

PageDriver::PageDriver(WebKitWebView* view) : view_(view) {
  changed_id_ = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &log_);
  failed_id_ = g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &log_);
  tls_failed_id_ =
      g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &log_);
}

PageDriver::~PageDriver() {
  g_signal_handler_disconnect(view_, changed_id_);
  g_signal_handler_disconnect(view_, failed_id_);
  g_signal_handler_disconnect(view_, tls_failed_id_);
}

testing::AssertionResult PageDriver::wait_for_first_load() {
  if (!wait_until([&] { return !log_.finished.empty(); }, LoadTimeout))
    return testing::AssertionFailure() << "the window's first page did not load";
  if (!log_.failures.empty()) return testing::AssertionFailure() << log_.failures.front();
  return testing::AssertionSuccess();
}

testing::AssertionResult PageDriver::run_to_load(
    const std::function<void()>& start, const std::function<bool(const std::string&)>& expected) {
  std::size_t seen = log_.finished.size();
  std::size_t starts_seen = log_.started_at.size();
  log_.failures.clear();
  start();
  // Only a load that started after `start` counts: the end of an earlier
  // one may still be on its way.
  auto arrived = [&] {
    if (log_.started_at.size() == starts_seen) return false;
    for (std::size_t i = std::max(seen, log_.started_at[starts_seen]); i < log_.finished.size();
         ++i)
      if (expected(log_.finished[i])) return true;
    return false;
  };
  bool ok = wait_until([&] { return arrived() || !log_.failures.empty(); }, LoadTimeout);
  if (!log_.failures.empty())
    return testing::AssertionFailure() << "load failed: " << log_.failures.front();
  if (!ok) {
    auto failure = testing::AssertionFailure() << "no expected load finished; finished since:";
    for (std::size_t i = seen; i < log_.finished.size(); ++i) failure << " " << log_.finished[i];
    return failure;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult PageDriver::load(const std::string& uri) {
  auto result = run_to_load([&] { webkit_web_view_load_uri(view_, uri.c_str()); },
                            [](const std::string&) { return true; });
  if (!result) return result << " (loading " << uri << ")";
  return result;
}

std::string PageDriver::json(const std::string& expression) {
  return run_js(view_,
                "const value = (" + expression +
                    "\n); return value === undefined ? 'undefined' : JSON.stringify(value);");
}

void PageDriver::let_timers_run(std::chrono::milliseconds duration) {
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
  if (testing::Test::HasFatalFailure()) return;
  run_shell([&](platform::App& app) {
    auto window = app.window("main");
    ASSERT_TRUE(window);
    PageDriver page(window->web_view());
    ASSERT_TRUE(page.wait_for_first_load());
    ShellSession session{app, page, *stand_in};
    body(session);
  });
}

}  // namespace display_test
