// What the main window does when something goes wrong under it: which
// failed loads get the shell's error page, what its button loads, when the
// network's return tries again, and when a page whose web process ended is
// reloaded. Plain C++ over addresses and times, so that unit tests drive it
// without a display. Main thread only: every caller is a signal handler or
// the navigation hook of the main web view.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web/load_failures.h"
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

struct RecoveryTimes {
  using ms = std::chrono::milliseconds;
  using s = std::chrono::seconds;
  using min = std::chrono::minutes;

  // A second end of the web process this soon after the previous one shows
  // the error page instead of reloading. A page that takes its process down
  // while loading does so within a couple of seconds of the reload even on
  // a slow machine.
  ms crash_loop_window = s{10};
  // Ends further apart still count within this span, each reload waiting
  // longer than the one before; one end more than there are delays shows
  // the error page, so a page that ends some time after each load does not
  // reload forever. Unrelated crashes minutes apart each still get a reload.
  ms crash_span = min{5};
  std::array<ms, 3> crash_reloads = {s{0}, s{2}, s{10}};
  // While the offline error page shows, the waits before trying again by
  // itself; the last repeats. A service that is down for a while comes back
  // without the user; the waits grow so that a long outage costs little.
  std::array<ms, 5> offline_retries = {s{1}, s{5}, s{30}, min{1}, min{5}};
  bool retries_by_itself = true;
};

inline constexpr RecoveryTimes ReleaseTimes{};

// A load the recovery asks for, and how long to wait before it.
struct Reload {
  std::string address;
  std::chrono::milliseconds after{0};
  bool operator==(const Reload&) const = default;
};

class Recovery {
 public:
  using Clock = std::chrono::steady_clock;

  // `times` outlives the recovery.
  explicit Recovery(url::Url chart, const RecoveryTimes& times = ReleaseTimes)
      : chart_(std::move(chart)), times_(&times) {}

  // The top frame's load of `uri` failed: the error page to show instead,
  // or nothing to leave the engine's own text.
  std::optional<std::string> load_failed(std::string_view uri, platform::LoadFailure why);

  // The web process ended while the top frame showed `shown`: what to load,
  // and when.
  std::optional<Reload> web_process_ended(std::string_view shown, platform::WebProcessEnd why,
                                          Clock::time_point now);

  // The system reports the network back while the top frame shows `shown`.
  std::optional<std::string> network_back(std::string_view shown);

  // The top frame committed a load of `uri`. A page that came in starts the
  // waits between retries over; the offline error page gives how long until
  // it tries again by itself (nothing when it does not).
  std::optional<std::chrono::milliseconds> committed(std::string_view uri);
  // That wait is over, and the window, showing `shown`, is in view: what to
  // load, if the offline error page still shows.
  std::optional<std::string> retry_due(std::string_view shown);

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
  const RecoveryTimes* times_;
  std::size_t retries_ = 0;                // since a page last came in
  std::deque<Clock::time_point> crashes_;  // within the span, oldest first
};

// An address on the shell command host, whatever its scheme.
bool is_shell_command(const url::Url& address);

}  // namespace app
