#include "platform/instance_socket.h"

#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    return std::all_of(peers.begin(), peers.end(), [](const Peer& p) { return p.closed_at != 0; });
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

TEST(InstanceSocket, LaunchesCrossTheWireWhole) {
  std::vector<std::string> args{"plotvane", "", "two words", "a&b?c",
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
