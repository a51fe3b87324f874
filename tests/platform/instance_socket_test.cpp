#include "platform/instance_socket.h"

#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// Whether the other end closes the connection (within `seconds`, a bound only).
bool closed_by_peer(GSocketConnection* connection, unsigned seconds) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, seconds);
  char byte = 0;
  return g_socket_receive(socket, &byte, 1, nullptr, nullptr) == 0;
}

// A running instance without a session bus is sent junk: connections that
// never say anything and one that trickles its bytes. The main loop stays
// free, a real second launch is handled, and each bad connection is closed
// once its time is up.
TEST(InstanceSocket, IdleAndTricklingConnectionsHoldUpNeitherTheLoopNorAHandOver) {
  const std::string id = "com.plotvane.SocketTest" + std::to_string(getpid());
  const std::string path = runtime_dir() + "/" + id + ".instance";
  auto claim = platform::claim_instance(id, {"plotvane"}, "/");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceSocket>>(claim));
  auto& socket = std::get<std::unique_ptr<platform::InstanceSocket>>(claim);
  std::vector<std::vector<std::string>> launches;
  socket->listen(
      [&](const std::vector<std::string>& args, const std::string&) { launches.push_back(args); });

  std::vector<RefPtr<GSocketConnection>> idle;
  for (int i = 0; i < 10; ++i) {
    idle.push_back(connect_raw(path));
    ASSERT_TRUE(idle.back());
  }
  // Announces a long launch, then sends one byte of it every 100 ms until
  // the instance closes the connection (or 20 s, a bound only).
  auto trickling = connect_raw(path);
  ASSERT_TRUE(trickling);
  std::atomic<bool> trickle_closed{false};
  std::atomic<bool> trickle_done{false};
  std::thread trickler([&] {
    GSocket* socket = g_socket_connection_get_socket(trickling.get());
    const std::uint32_t size = 4096;
    bool sent = g_socket_send(socket, reinterpret_cast<const char*>(&size), sizeof size, nullptr,
                              nullptr) == sizeof size;
    const gint64 give_up = g_get_monotonic_time() + gint64{20} * G_USEC_PER_SEC;
    while (sent && g_get_monotonic_time() < give_up) {
      if (g_socket_condition_timed_wait(socket, G_IO_IN, gint64{100} * 1000, nullptr, nullptr)) {
        char byte = 0;
        trickle_closed = g_socket_receive(socket, &byte, 1, nullptr, nullptr) == 0;
        break;
      }
      const char byte = 'x';
      sent = g_socket_send(socket, &byte, 1, nullptr, nullptr) == 1;
      trickle_closed = !sent;
    }
    trickle_done = true;
  });

  const std::vector<std::string> args{"plotvane", "plotvane://auth?code=c&state=s"};
  std::atomic<bool> handed_over{false};
  std::atomic<bool> finished{false};
  std::thread second([&] {
    handed_over =
        std::holds_alternative<platform::HandedOver>(platform::claim_instance(id, args, "/tmp"));
    finished = true;
  });
  // The main loop keeps running meanwhile: this wait is itself driven by it.
  EXPECT_TRUE(
      test_support::run_main_loop_until([&] { return finished && !launches.empty(); }, 20s));
  second.join();
  EXPECT_TRUE(handed_over);
  EXPECT_EQ(launches, std::vector<std::vector<std::string>>{args});

  EXPECT_TRUE(test_support::run_main_loop_until([&] { return trickle_done.load(); }, 30s));
  trickler.join();
  EXPECT_TRUE(trickle_closed) << "the trickling connection was kept";
  for (auto& connection : idle) EXPECT_TRUE(closed_by_peer(connection.get(), 20));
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
