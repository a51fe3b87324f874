// The stand-in service as a display test sees it: a child process on the
// free port of its own, and its event log read over loopback.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/glib/glib_ptr.h"

using GSubprocess = struct _GSubprocess;
using SoupSession = struct _SoupSession;

namespace display_test {

using Json = nlohmann::json;

// A loopback port bound but not listening: connecting to it is refused, as
// to a service that is down, until a stand-in is started on it. Points the
// test build's proxy variable at it.
class ReservedPort {
 public:
  static std::unique_ptr<ReservedPort> reserve();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;

  int port() const { return port_; }
  // Hands the socket over (to a stand-in that starts listening on it).
  int release();

 private:
  ReservedPort(int fd, int port) : fd_(fd), port_(port) {}
  int fd_;
  int port_;
};

class StandIn {
 public:
  // Starts the stand-in (with the display tests' extra pages) on a free
  // port, making its certificates beside config::TestCertificate when they
  // are missing; blocks until it listens, then points the test build's
  // proxy variable at it for the shell started after it.
  // Nothing, with the reason on stderr, when it does not start.
  static std::unique_ptr<StandIn> start();
  // The same on a reserved port, which it takes over.
  static std::unique_ptr<StandIn> start_on(ReservedPort& port);
  // Makes the certificates as start() would, without serving: for a shell
  // started before its stand-in, which reads the leaf it trusts as it
  // starts. Whether they are there.
  static bool make_certificates();
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const { return port_; }
  std::string address() const;  // "http://127.0.0.1:PORT"

  // Makes the stand-in answer every request for `path` by resetting the
  // connection; main loop.
  bool reset_requests_for(const std::string& path);
  // Makes the stand-in hang up on every tunnel to `host` once the client
  // has begun the TLS handshake; main loop.
  bool cut_handshakes_with(const std::string& host);

  // Lets every held download (/download?...&hold=N) send the rest; main loop.
  bool release_held();

  // Posts a report of the test's own, as a page would; main loop.
  bool report(const Json& fields);

  // The newest event's sequence number (0 before any); main loop.
  long last_seq();
  // Runs the main loop until an event after `since` has every field of
  // `pattern` with the same value; nothing when the time is up.
  std::optional<Json> wait_for(long since, const Json& pattern,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The same among the events there are now, without waiting.
  std::optional<Json> find(long since, const Json& pattern);
  // How many of the events there are now match.
  std::size_t count(long since, const Json& pattern);

 private:
  StandIn(platform::RefPtr<GSubprocess> process, int port);
  static std::unique_ptr<StandIn> launch(int listen_fd);
  std::optional<Json> events_after(long since, double wait_seconds);
  // Sends a request to the stand-in's own endpoints; the answer's status.
  unsigned send(const char* method, const std::string& path, const std::string& body);

  platform::RefPtr<GSubprocess> process_;
  platform::RefPtr<SoupSession> session_;
  int port_;
};

}  // namespace display_test
