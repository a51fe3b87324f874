// The real shell in the test process: the start-up assembly, the generated
// context and the setup step, then a test body on the running main loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/app.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace display_test {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or the time is up; gives `done()`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

// Runs the shell as the program does and calls `body` once the setup step
// has returned; the application ends when `body` does.
void run_shell(const std::function<void(platform::App&)>& body);

// Dispatches what is ready on the main loop now (bounded), waiting for nothing.
void run_pending();

// Runs `body` as an async function in the page (optionally in a script
// world) and gives its result as text, or "exception: <message>".
std::string run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr);

// Waits until the view has finished loading its current page.
bool wait_for_load(WebKitWebView* view, std::chrono::milliseconds timeout = 20s);

// Loads HTML into `view` as if it came from `base_uri` and waits for it.
bool load_html(WebKitWebView* view, const std::string& html, const std::string& base_uri);

}  // namespace display_test
