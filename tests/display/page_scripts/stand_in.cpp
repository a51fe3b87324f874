/*
 * Starts a Python web server that plays the remote side for a test, and talks to it over HTTP.
 * launch() spawns the script, reads the port from its first output line and puts the address in an
 * environment variable for the shell. ReservedPort can fix that address earlier and later hand its
 * socket to start_on(). Afterwards events_after() fetches the server's event list, on which
 * find(), count(), last_seq() and wait_for() are built, while send() posts commands. Requests are
 * asynchronous underneath, but each call runs the main loop until its answer or a time limit.
 */
#include "stand_in.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "config/build_config.h"
#include "shell_fixture.h"

namespace display_test {
namespace {

using platform::GErrorOut;
using platform::GUniquePtr;

// True when the event has each of the pattern's fields with an equal value; further fields in the
// event don't matter. {"kind": "report"} matches {"kind": "report", "n": 2}, and an empty object
// matches any event. The contains() test comes first because reading a missing key of a const
// object is undefined.
bool matches(const Json& event, const Json& pattern) {
  const auto items = pattern.items();
  return std::ranges::all_of(items, [&](const auto& item) {
    return event.contains(item.key()) && event[item.key()] == item.value();
  });
}

std::string stand_in_script() {
  return std::string(PLOTVANE_SOURCE_DIR) + "/tests/standin/display_pages.py";
}

std::string certificate_dir() {
  return std::filesystem::path(std::string(config::TestCertificate)).parent_path().string();
}

}  // namespace

StandIn::StandIn(platform::RefPtr<GSubprocess> process, int port)
    : process_(std::move(process)),
      // Straight to loopback: no proxy of the environment in between.
      session_(
          platform::adopt_ref(soup_session_new_with_options("proxy-resolver", nullptr, nullptr))),
      port_(port) {}

// Binds a loopback socket without listening on it. The open descriptor keeps the port taken, so
// its address can be published before a server runs; until one listens, connections are refused.
std::unique_ptr<ReservedPort> ReservedPort::reserve() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // The port stays zero, which asks the kernel to choose a free one. getsockname() then overwrites
  // this struct with the choice.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return nullptr;
  }
  auto reserved = std::unique_ptr<ReservedPort>(new ReservedPort(fd, ntohs(address.sin_port)));
  g_setenv(std::string(config::TestProxyVariable).c_str(),
           ("http://127.0.0.1:" + std::to_string(reserved->port())).c_str(), TRUE);
  return reserved;
}

ReservedPort::~ReservedPort() {
  if (fd_ >= 0) close(fd_);
}

// Hands the descriptor to the caller, who must close it, and leaves -1 so the destructor does not.
// A second call returns -1, which start_on() turns into null.
int ReservedPort::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::unique_ptr<StandIn> StandIn::start() { return launch(-1); }

std::unique_ptr<StandIn> StandIn::start_on(ReservedPort& port) {
  const int fd = port.release();
  if (fd < 0) return nullptr;
  return launch(fd);
}

// Blocks until the script has ended, without running the main loop.
bool StandIn::make_certificates() {
  const std::string script = stand_in_script();
  const std::string dir = certificate_dir();
  std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(),     "--cert-dir",
                                   dir.c_str(),        "--make-cert-only", nullptr};
  int status = -1;
  GErrorOut error;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                    nullptr, nullptr, nullptr, &status, error.out())) {
    std::fprintf(stderr, "stand-in: %s\n", error.message());
    return false;
  }
  // g_spawn_sync() succeeds once the script could be run, so its exit status and the certificate
  // file are checked separately.
  return g_spawn_check_wait_status(status, nullptr) &&
         std::filesystem::exists(std::string(config::TestCertificate));
}

std::unique_ptr<StandIn> StandIn::launch(int listen_fd) {
  const std::string script = stand_in_script();
  const std::string cert_dir = certificate_dir();
  // Any free port, unless handed one: the shell of this test learns it
  // from the environment.
  constexpr int ChildFd = 3;
  std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(), "--cert-dir",
                                   cert_dir.c_str()};
  // argv keeps bare pointers into this string, so it is declared outside the branch and lives
  // until the spawn.
  const std::string child_fd = std::to_string(ChildFd);
  if (listen_fd >= 0) {
    argv.insert(argv.end(), {"--listen-fd", child_fd.c_str()});
  } else {
    argv.insert(argv.end(), {"--port", "0"});
  }
  argv.push_back(nullptr);
  auto launcher = platform::adopt_ref(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  // The launcher owns listen_fd from here and closes it; the child sees the socket as descriptor
  // 3, the number given in its arguments.
  if (listen_fd >= 0) g_subprocess_launcher_take_fd(launcher.get(), listen_fd, ChildFd);
  GErrorOut error;
  auto process =
      platform::adopt_ref(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
  if (!process) {
    std::fprintf(stderr, "stand-in: %s\n", error.message());
    return nullptr;
  }
  // One line, "ready PORT", once it listens (making certificates first
  // takes a while); it ends at once when it cannot listen.
  auto lines =
      platform::adopt_ref(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process.get())));
  struct Read {
    bool done = false;
    GUniquePtr<char> line;
  };
  // Owned jointly with the callback, which can still run after the 30 seconds below have passed
  // and this function has returned.
  auto read = std::make_shared<Read>();
  g_data_input_stream_read_line_async(
      lines.get(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        // Takes over the heap-allocated shared_ptr passed as user data and deletes it when the
        // callback ends.
        const std::unique_ptr<std::shared_ptr<Read>> held(
            static_cast<std::shared_ptr<Read>*>(data));
        (*held)->line.reset(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream),
                                                                 result, nullptr, nullptr));
        (*held)->done = true;
      },
      new std::shared_ptr<Read>(read));
  wait_until([&] { return read->done; }, std::chrono::seconds(30));
  const GUniquePtr<char>& line = read->line;
  constexpr std::string_view ready = "ready ";
  // "ready 8123" gives 8123. No line, another text or a word in place of the number gives 0, which
  // is handled as a failed start.
  const int port = line && std::string_view(line.get()).starts_with(ready)
                       ? std::atoi(line.get() + ready.size())
                       : 0;
  if (port <= 0) {
    std::fprintf(stderr, "stand-in: did not start (%s)\n", line ? line.get() : "no output");
    // No StandIn owns the process yet, so it is killed and reaped here.
    g_subprocess_force_exit(process.get());
    g_subprocess_wait(process.get(), nullptr, nullptr);
    return nullptr;
  }
  auto stand_in = std::unique_ptr<StandIn>(new StandIn(std::move(process), port));
  // Before the shell starts, on the test's only thread that reads it.
  g_setenv(std::string(config::TestProxyVariable).c_str(), stand_in->address().c_str(), TRUE);
  return stand_in;
}

StandIn::~StandIn() {
  g_subprocess_send_signal(process_.get(), SIGTERM);
  g_subprocess_wait(process_.get(), nullptr, nullptr);
}

std::string StandIn::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Returns the events after number `since`, letting the server hold the request for up to
// `wait_seconds`. An empty array is a valid answer; nullopt means a timeout, a status other than
// 200, or a body that is no JSON array.
std::optional<Json> StandIn::events_after(long since, double wait_seconds) {
  const std::string uri = address() + "/__events?after=" + std::to_string(since) +
                          "&wait=" + std::to_string(wait_seconds);
  auto message = platform::adopt_ref(soup_message_new("GET", uri.c_str()));
  struct Answer {
    bool done = false;
    GUniquePtr<GBytes> body;
  };
  // Shared with the callback, which may outlive a wait that timed out.
  auto answer = std::make_shared<Answer>();
  soup_session_send_and_read_async(
      session_.get(), message.get(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* session, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Answer>> held(
            static_cast<std::shared_ptr<Answer>*>(data));
        (*held)->body.reset(
            soup_session_send_and_read_finish(SOUP_SESSION(session), result, nullptr));
        (*held)->done = true;
      },
      new std::shared_ptr<Answer>(answer));
  // The client waits ten seconds longer than the server was asked to: 1.0 gives 1000 + 10000 ms. A
  // held request is thus not mistaken for a dead server.
  if (!wait_until([&] { return answer->done; },
                  std::chrono::milliseconds(static_cast<int>(wait_seconds * 1000) + 10000)))
    return std::nullopt;
  if (!answer->body || soup_message_get_status(message.get()) != SOUP_STATUS_OK)
    return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(answer->body.get(), &size));
  // With exceptions off, bad JSON gives a discarded value, which then fails the array test.
  Json events = Json::parse(std::string_view(data, size), nullptr, false);
  if (!events.is_array()) return std::nullopt;
  return events;
}

// Returns the HTTP status, or 0 when no answer came in ten seconds. A failed connection leaves the
// status at 0 too, so callers that compare with 204 see either as a failure.
unsigned StandIn::send(const char* method, const std::string& path, const std::string& body) {
  auto message = platform::adopt_ref(soup_message_new(method, (address() + path).c_str()));
  const GUniquePtr<GBytes> bytes(g_bytes_new(body.data(), body.size()));
  soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes.get());
  struct Answer {
    bool done = false;
  };
  auto answer = std::make_shared<Answer>();
  soup_session_send_and_read_async(
      session_.get(), message.get(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* session, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Answer>> held(
            static_cast<std::shared_ptr<Answer>*>(data));
        // The body has to be taken and freed although just the status matters.
        const GUniquePtr<GBytes> ignored(
            soup_session_send_and_read_finish(SOUP_SESSION(session), result, nullptr));
        (*held)->done = true;
      },
      new std::shared_ptr<Answer>(answer));
  if (!wait_until([&] { return answer->done; }, std::chrono::seconds(10))) return 0;
  return soup_message_get_status(message.get());
}

bool StandIn::reset_requests_for(const std::string& path) {
  return send("POST", "/__fault", Json{{"path", path}, {"how", "reset"}}.dump()) == 204;
}

bool StandIn::cut_handshakes_with(const std::string& host) {
  return send("POST", "/__fault", Json{{"host", host}, {"how", "cut-handshake"}}.dump()) == 204;
}

bool StandIn::release_held() { return send("POST", "/__release", "{}") == 204; }

bool StandIn::report(const Json& fields) { return send("POST", "/__report", fields.dump()) == 204; }

// Looks once, without waiting, and returns the first match in the server's order. nullopt stands
// both for no match and for no answer.
std::optional<Json> StandIn::find(long since, const Json& pattern) {
  auto events = events_after(since, 0);
  if (!events) return std::nullopt;
  for (const auto& event : *events)
    if (matches(event, pattern)) return event;
  return std::nullopt;
}

// Counts what is there now. Zero stands for no match and for no answer alike.
std::size_t StandIn::count(long since, const Json& pattern) {
  auto events = events_after(since, 0);
  if (!events) return 0;
  return static_cast<std::size_t>(
      std::ranges::count_if(*events, [&](const Json& event) { return matches(event, pattern); }));
}

// Marks a point in the event list: taken before an action and passed as `since`, it keeps earlier
// events out of the search. With no events it is 0, the value that asks for the list from its
// start.
long StandIn::last_seq() {
  auto events = events_after(0, 0);
  if (!events || events->empty()) return 0;
  return events->back().value("seq", 0L);
}

// Asks in rounds that the server may hold for up to a second, so a match returns soon after it
// happens. The deadline is checked between rounds, and the last one may run past it. A round
// without a valid answer ends the wait at once.
std::optional<Json> StandIn::wait_for(long since, const Json& pattern,
                                      std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto events = events_after(since, 1.0);
    if (!events) return std::nullopt;
    for (const auto& event : *events) {
      // Moves past events already looked at, so the next round asks for newer ones: from 5, with 6
      // and 7 not matching, it asks after 7. `since` is a copy, and the caller's value stays as it
      // was.
      since = std::max(since, event.value("seq", since));
      if (matches(event, pattern)) return event;
    }
  }
  return std::nullopt;
}

}  // namespace display_test
