// Drives the main web view's top frame for the page-script tests: loads an
// address and waits on the web view's own load events, reads values of the
// page as JSON, and runs the shell with the stand-in service around a test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"
#include "shell_fixture.h"
#include "stand_in.h"

using WebKitWebView = struct _WebKitWebView;

namespace display_test {

class PageDriver {
 public:
  explicit PageDriver(WebKitWebView* view);
  ~PageDriver();
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;

  WebKitWebView* view() const { return view_; }

  // Waits for the window's first page (the one it opened on).
  testing::AssertionResult wait_for_first_load();
  // Loads `uri` in the top frame and waits until that load has finished.
  testing::AssertionResult load(const std::string& uri);
  // Runs `start` (a click, a navigation by the page) and waits for a
  // finished load whose address satisfies `expected` (see LoadWatch).
  testing::AssertionResult run_to_load(const std::function<void()>& start,
                                       const std::function<bool(const std::string& uri)>& expected);

  // The value of a JavaScript expression in the top frame's page context,
  // as JSON text; "undefined", or "exception: MESSAGE".
  std::string json(const std::string& expression);

  // Runs the main loop for `duration`: only for behaviour that is itself
  // on a timer in the page.
  void let_timers_run(std::chrono::milliseconds duration);

  std::string uri() const;

 private:
  WebKitWebView* view_;
  LoadWatch loads_;
};

// What a test gets: the running shell, its main web view and the stand-in.
struct ShellSession {
  platform::App& app;
  PageDriver& page;
  StandIn& stand_in;
};

// Starts the stand-in, makes the recording browser the default browser of
// the test's XDG folders (so nothing real opens), then runs the shell as
// the program does and calls `body` once its first page has loaded.
void with_shell(const std::function<void(ShellSession&)>& body);

// Starts a browser sign-in from the service's start address: the window
// reaches the waiting page and the browser is asked to open the sign-in.
// Gives the state the browser was handed ("" after a failed assertion).
std::string start_browser_sign_in(ShellSession& s);

// `text` as a string literal for the scripts the tests build.
inline std::string script_string(std::string_view text) { return Json(std::string(text)).dump(); }

}  // namespace display_test
