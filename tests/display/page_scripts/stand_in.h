// The stand-in service as a display test sees it: a child process on the
// free port of its own, and its event log read over loopback.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/glib_ptr.h"

using GSubprocess = struct _GSubprocess;
using SoupSession = struct _SoupSession;

namespace display_test {

using Json = nlohmann::json;

class StandIn {
 public:
  // Starts the stand-in (with the display tests' extra pages) on a free
  // port, making its certificates beside config::TestCertificate when they
  // are missing; blocks until it listens, then points the test build's
  // proxy variable at it for the shell started after it.
  // Nothing, with the reason on stderr, when it does not start.
  static std::unique_ptr<StandIn> start();
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const { return port_; }
  std::string address() const;  // "http://127.0.0.1:PORT"

  // The newest event's sequence number (0 before any); main loop.
  long last_seq();
  // Runs the main loop until an event after `since` has every field of
  // `pattern` with the same value; nothing when the time is up.
  std::optional<Json> wait_for(long since, const Json& pattern,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  StandIn(platform::RefPtr<GSubprocess> process, int port);
  std::optional<Json> events_after(long since, double wait_seconds);

  platform::RefPtr<GSubprocess> process_;
  platform::RefPtr<SoupSession> session_;
  int port_;
};

}  // namespace display_test
