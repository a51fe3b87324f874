// What the main window does when something goes wrong under it: which
// failed loads get the shell's error page, what its button loads, when the
// network's return tries again, and when a page whose web process ended is
// reloaded. Plain C++ over addresses and times, so that unit tests drive it
// without a display. Main thread only: every caller is a signal handler or
// the navigation hook of the main web view.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/load_failures.h"
#include "url/url.h"

namespace app {

// What the error page tells the user; each has its own ?what= word.
enum class Trouble {
  Offline,           // a service page could not be reached: "Try again"
  Unreachable,       // another site could not be reached: "Back to Chart"
  NotSecure,         // no secure connection: "Back to Chart", never a way on
  Crashed,           // the page ended twice in a row: "Reload"
  SignInIncomplete,  // the finish page failed: "Back to Chart", a fresh start
};

std::string error_page_address(Trouble trouble);

// A second end of the web process this soon after the previous one shows
// the error page instead of reloading. A page that takes its process down
// while loading does so within a couple of seconds of the reload even on a
// slow machine; unrelated crashes minutes apart each still get a reload.
inline constexpr std::chrono::seconds CrashLoopWindow{10};

class Recovery {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Recovery(url::Url chart) : chart_(std::move(chart)) {}

  // The top frame's load of `uri` failed: the error page to show instead,
  // or nothing to leave the engine's own text.
  std::optional<std::string> load_failed(std::string_view uri, platform::LoadFailure why);

  // The web process ended while the top frame showed `shown`: what to load.
  std::optional<std::string> web_process_ended(std::string_view shown, platform::WebProcessEnd why,
                                               Clock::time_point now);

  // The system reports the network back while the top frame shows `shown`.
  std::optional<std::string> network_back(std::string_view shown);

  // A command link (`path` on the shell command host) followed while the top
  // frame shows `shown`; nothing unless that is the error page and the
  // command one of its own.
  std::optional<std::string> command(std::string_view path, std::string_view shown);

 private:
  std::string chart() const { return std::string(chart_.href()); }
  std::string show(Trouble trouble, std::string retry, bool wait_for_network);

  url::Url chart_;
  // What the error page's "Try again" or "Reload" loads: the service page
  // that failed, the page that crashed, or the chart. Never taken from the
  // error page's own address, which says only what happened.
  std::string retry_;
  bool waits_for_network_ = false;
  std::optional<Clock::time_point> last_crash_;
};

// An address on the shell command host, whatever its scheme.
bool is_shell_command(const url::Url& address);

}  // namespace app
