#include "platform/app/instance_socket.h"

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "support/main_loop.h"

namespace {

using namespace std::chrono_literals;
using platform::RefPtr;

// The instance socket lives in the runtime folder: one of this process's own.
const std::string& runtime_dir() {
  static const std::string dir = [] {
    char* made = g_dir_make_tmp("plotvane-runtime-XXXXXX", nullptr);
    std::string path = made ? made : "";
    g_free(made);
    g_setenv("XDG_RUNTIME_DIR", path.c_str(), TRUE);
    return path;
  }();
  return dir;
}

RefPtr<GSocketConnection> connect_raw(const std::string& path) {
  auto address = platform::adopt_ref(g_unix_socket_address_new(path.c_str()));
  auto client = platform::adopt_ref(g_socket_client_new());
  return platform::adopt_ref(
      g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr));
}

struct SourceDeleter {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDeleter>;

// One of the test's connections to the instance, watched on the main loop
// until the instance ends it.
struct Peer {
  RefPtr<GSocketConnection> connection;
  gint64 connected_at = 0;  // g_get_monotonic_time(), in µs
  gint64 closed_at = 0;     // 0 while open
  bool answered = false;    // the instance wrote to it
  unsigned trickled = 0;    // bytes sent after the size
  SourcePtr watch;
  SourcePtr trickle;

  GSocket* socket() const { return g_socket_connection_get_socket(connection.get()); }
};

Peer connect_peer(const std::string& path) {
  Peer peer;
  peer.connection = connect_raw(path);
  peer.connected_at = g_get_monotonic_time();
  return peer;
}

// Notes, on the main loop, when the instance closes the connection (or
// writes to it, which it never does to a launch it has not taken).
void watch_for_close(Peer& peer) {
  peer.watch.reset(
      g_socket_create_source(peer.socket(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr));
  g_source_set_callback(
      peer.watch.get(),
      G_SOURCE_FUNC(+[](GSocket* socket, GIOCondition, gpointer data) -> gboolean {
        auto& peer = *static_cast<Peer*>(data);
        char byte = 0;
        platform::GErrorOut error;
        const gssize got =
            g_socket_receive_with_blocking(socket, &byte, 1, FALSE, nullptr, error.out());
        if (got < 0 && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
          return G_SOURCE_CONTINUE;
        // End of stream, or a reset when a trickled byte was still unread
        // as the instance closed.
        peer.answered = got > 0;
        peer.closed_at = g_get_monotonic_time();
        return G_SOURCE_REMOVE;
      }),
      &peer, nullptr);
  g_source_attach(peer.watch.get(), nullptr);
}

// Announces a long launch, then sends one byte of it every 100 ms while the
// connection is open.
void start_trickling(Peer& peer) {
  const std::uint32_t size = 4096;
  ASSERT_EQ(g_socket_send(peer.socket(), reinterpret_cast<const char*>(&size), sizeof size, nullptr,
                          nullptr),
            gssize{sizeof size});
  peer.trickle.reset(g_timeout_source_new(100));
  g_source_set_callback(
      peer.trickle.get(),
      +[](gpointer data) -> gboolean {
        auto& peer = *static_cast<Peer*>(data);
        const char byte = 'x';
        if (peer.closed_at != 0 || g_socket_send(peer.socket(), &byte, 1, nullptr, nullptr) != 1)
          return G_SOURCE_REMOVE;
        ++peer.trickled;
        return G_SOURCE_CONTINUE;
      },
      &peer, nullptr);
  g_source_attach(peer.trickle.get(), nullptr);
}

// A running instance without a session bus is sent junk: connections that
// never say anything and one that trickles its bytes. The main loop stays
// free, a real second launch is handled before any of them is given up, and
// each bad connection is closed once its time for a launch is up: not
// before, and not much after (the margin is for a loaded machine).
TEST(InstanceSocket, IdleAndTricklingConnectionsHoldUpNeitherTheLoopNorAHandOver) {
  constexpr gint64 deadline_ms = platform::HandOverDeadlineMs;
  // The reader's poll counts in whole milliseconds, and may end a fraction
  // of one early.
  constexpr gint64 rounding_ms = 5;
  constexpr gint64 margin_ms = 3000;

  const std::string id = "com.plotvane.SocketTest" + std::to_string(getpid());
  const std::string path = runtime_dir() + "/" + id + ".instance";
  auto claim = platform::claim_instance(id, {"plotvane"}, "/");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceSocket>>(claim));
  auto& socket = std::get<std::unique_ptr<platform::InstanceSocket>>(claim);
  std::vector<std::vector<std::string>> launches;
  gint64 launched_at = 0;
  socket->listen([&](const std::vector<std::string>& args, const std::string&) {
    launches.push_back(args);
    launched_at = g_get_monotonic_time();
  });

  // Ten idle connections, then the trickling one, last.
  std::vector<Peer> peers;
  for (int i = 0; i < 11; ++i) {
    peers.push_back(connect_peer(path));
    ASSERT_TRUE(peers.back().connection);
  }
  for (auto& peer : peers) watch_for_close(peer);
  Peer& trickling = peers.back();
  ASSERT_NO_FATAL_FAILURE(start_trickling(trickling));

  const std::vector<std::string> args{"plotvane", "plotvane://auth?code=c&state=s"};
  std::atomic<bool> handed_over{false};
  std::atomic<bool> finished{false};
  std::thread second([&] {
    handed_over =
        std::holds_alternative<platform::HandedOver>(platform::claim_instance(id, args, "/tmp"));
    finished = true;
    g_main_context_wakeup(nullptr);
  });
  // The main loop keeps running meanwhile: this wait is itself driven by it.
  EXPECT_TRUE(
      test_support::run_main_loop_until([&] { return finished && !launches.empty(); }, 20s));
  second.join();
  EXPECT_TRUE(handed_over);
  EXPECT_EQ(launches, std::vector<std::vector<std::string>>{args});

  const auto all_closed = [&] {
    return std::ranges::all_of(peers, [](const Peer& p) { return p.closed_at != 0; });
  };
  EXPECT_TRUE(test_support::run_main_loop_until(
      all_closed, std::chrono::milliseconds(deadline_ms + margin_ms + 1000)));
  for (std::size_t i = 0; i < peers.size(); ++i) {
    const Peer& peer = peers[i];
    const char* what = &peer == &trickling ? "the trickling connection" : "an idle connection";
    SCOPED_TRACE(testing::Message() << what << " (" << i << ")");
    ASSERT_NE(peer.closed_at, 0) << "was kept";
    EXPECT_FALSE(peer.answered) << "was answered";
    const gint64 open_ms = (peer.closed_at - peer.connected_at) / 1000;
    EXPECT_GE(open_ms, deadline_ms - rounding_ms) << "closed before its time was up";
    EXPECT_LE(open_ms, deadline_ms + margin_ms) << "kept long past its time";
    EXPECT_LT(launched_at, peer.closed_at) << "the launch waited for it";
  }
  EXPECT_GT(trickling.trickled, 1u) << "it did not trickle";
  EXPECT_EQ(launches.size(), 1u);
}

// A launch of the claim helper, and what it has said so far, line by line.
struct Claimant {
  GPid pid = 0;
  int in = -1;
  int out = -1;
  std::string pending;
  std::vector<std::string> said;
  bool ended = false;

  bool has_said(const std::string& line) const {
    return std::ranges::find(said, line) != said.end();
  }
  // "first", "handed-over" or "error: ..."; "" before it has claimed.
  std::string outcome() const {
    for (const auto& line : said)
      if (line == "first" || line == "handed-over" || line.starts_with("error")) return line;
    return "";
  }
  void go() const { (void)!write(in, "g", 1); }
};

Claimant start_claimant(const std::string& runtime, const std::string& id) {
  Claimant c;
  std::string variable = "XDG_RUNTIME_DIR=" + runtime;
  std::string program = INSTANCE_CLAIM_HELPER;
  char* argv[] = {program.data(), const_cast<char*>(id.c_str()), nullptr};
  char* envp[] = {variable.data(), nullptr};
  EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &c.pid, &c.in, &c.out, nullptr, nullptr));
  return c;
}

// Reads what the claimants say until `done` holds; false when they have all
// ended or 20 s have passed first.
bool hear_until(std::span<Claimant> all, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    std::vector<pollfd> fds;
    for (auto& c : all)
      if (!c.ended) fds.push_back({c.out, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (fds.empty() || left.count() <= 0) return false;
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      return false;
    for (auto& c : all) {
      auto fd = std::ranges::find_if(fds, [&](const pollfd& p) { return p.fd == c.out; });
      if (fd == fds.end() || fd->revents == 0) continue;
      char buffer[256];
      const ssize_t got = read(c.out, buffer, sizeof buffer);
      if (got <= 0) {
        c.ended = true;
        continue;
      }
      c.pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = c.pending.find('\n')) != std::string::npos;) {
        c.said.push_back(c.pending.substr(0, end));
        c.pending.erase(0, end + 1);
      }
    }
  }
  return true;
}

// Two launches find the socket of an instance that died. Each is held just
// before it removes the socket, until the other has come as far or waits
// for the lock; then one goes on, and the other once the first has claimed.
TEST(InstanceSocket, OfTwoLaunchesRacingOnAStaleSocketOnlyOneBecomesTheInstance) {
  char* made = g_dir_make_tmp("plotvane-race-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::string runtime = made;
  g_free(made);
  const std::string id = "com.plotvane.RaceTest" + std::to_string(getpid());
  const std::string path = runtime + "/" + id + ".instance";
  {
    // A stale socket: bound, then closed without being removed.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }

  std::array<Claimant, 2> all = {start_claimant(runtime, id), start_claimant(runtime, id)};
  Claimant& a = all[0];
  Claimant& b = all[1];
  const auto held_while_other_came = [](const Claimant& held, const Claimant& other) {
    return held.has_said("unlink") && (other.has_said("unlink") || other.has_said("wait"));
  };
  EXPECT_TRUE(hear_until(all, [&] {
    return held_while_other_came(a, b) || held_while_other_came(b, a);
  })) << "the launches never came to the socket";
  Claimant& first = held_while_other_came(a, b) ? a : b;
  Claimant& second = &first == &a ? b : a;
  first.go();
  EXPECT_TRUE(hear_until(all, [&] { return !first.outcome().empty(); }));
  second.go();
  EXPECT_TRUE(hear_until(all, [&] {
    if (second.outcome().empty()) return false;
    return second.outcome() != "handed-over" || first.has_said("launch");
  }));

  EXPECT_EQ(first.outcome(), "first");
  EXPECT_EQ(second.outcome(), "handed-over");
  EXPECT_TRUE(first.has_said("launch")) << "the instance never heard of the second launch";

  for (auto& c : all) {
    if (c.pid <= 0) continue;  // never started: nothing of ours to end
    close(c.in);
    close(c.out);
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
    g_spawn_close_pid(c.pid);
  }
  g_unlink(path.c_str());
  g_unlink((path + ".lock").c_str());
  g_rmdir(runtime.c_str());
}

// A launch that finds the lock held by a process that does not go on (the
// instance itself, or a launch between its claim and its socket, stopped
// with SIGSTOP) gives up with a word of why, rather than wait for it.
TEST(InstanceSocket, ALaunchGivesUpOnAStoppedHolderOfTheLock) {
  struct Case {
    const char* holder;
    // Every helper waits at "unlink", holding the claim, until told to go.
    const char* stops_once_it_says;
  };
  static const Case cases[] = {{"a stopped instance", "first"},
                               {"a launch stopped in its claim", "unlink"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    const std::string id =
        "com.plotvane.StopTest" + std::to_string(getpid()) + c.stops_once_it_says;
    std::array<Claimant, 1> holder = {start_claimant(runtime_dir(), id)};
    ASSERT_TRUE(hear_until(holder, [&] { return holder[0].has_said("unlink"); }));
    if (std::string(c.stops_once_it_says) != "unlink") holder[0].go();
    ASSERT_TRUE(hear_until(holder, [&] { return holder[0].has_said(c.stops_once_it_says); }));
    ASSERT_EQ(kill(holder[0].pid, SIGSTOP), 0);

    auto claim = platform::claim_instance(id, {"plotvane", "plotvane://auth?code=c&state=s"}, "/");
    const auto* error = std::get_if<platform::Error>(&claim);
    ASSERT_NE(error, nullptr) << "the launch did not give up";
    EXPECT_NE(error->description.find("stopped or stuck"), std::string::npos) << error->description;

    kill(holder[0].pid, SIGCONT);
    close(holder[0].in);
    close(holder[0].out);
    kill(holder[0].pid, SIGTERM);
    waitpid(holder[0].pid, nullptr, 0);
    g_spawn_close_pid(holder[0].pid);
    const std::string path = runtime_dir() + "/" + id + ".instance";
    g_unlink(path.c_str());
    g_unlink((path + ".lock").c_str());
  }
}

TEST(InstanceSocket, LaunchesCrossTheWireWhole) {
  const std::vector<std::string> args{"plotvane", "", "two words", "a&b?c",
                                      "plotvane://auth?code=x&state=y"};
  std::vector<std::string> got;
  std::string cwd;
  ASSERT_TRUE(platform::decode_launch(platform::encode_launch(args, "/home/u/some dir"), got, cwd));
  EXPECT_EQ(got, args);
  EXPECT_EQ(cwd, "/home/u/some dir");
}

TEST(InstanceSocket, UnterminatedLaunchesAreDropped) {
  std::vector<std::string> args;
  std::string cwd;
  EXPECT_FALSE(platform::decode_launch("", args, cwd));
  EXPECT_FALSE(platform::decode_launch(std::string("/\0plotvane", 10), args, cwd));
  EXPECT_TRUE(platform::decode_launch(std::string("/\0", 2), args, cwd));
  EXPECT_TRUE(args.empty());
}

}  // namespace
