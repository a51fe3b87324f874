#include "platform/app/instance_socket.h"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/glib/main_thread.h"

namespace platform {
namespace {

constexpr unsigned TimeoutSeconds = 5;
// A launch gives up on whoever has not let go of the lock, or taken the
// launch over, by then: a stopped or stuck process of the user's.
constexpr gint64 ClaimDeadlineUs = gint64{4} * G_USEC_PER_SEC;

std::string socket_path(const std::string& application_id) {
  return std::string(g_get_user_runtime_dir()) + "/" + application_id + ".instance";
}

// The lock file's two bytes. The running instance holds the first for its
// lifetime; a launch holds the second while it finds out whether it is to
// be the instance, and the instance binds its socket before it lets go, so
// that whoever sees the first byte held can reach the socket. Locks of open
// files (not of processes), so that two claims of one process exclude each
// other too; the system drops them when the process ends, however it ends.
constexpr off_t InstanceByte = 0;
constexpr off_t ClaimByte = 1;

bool set_lock(int fd, off_t byte, short type, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  // A signal may interrupt the wait; a few of them in a row are not the
  // lock's business, more are.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
  return false;
}

bool take(int fd, off_t byte, bool wait) { return set_lock(fd, byte, F_WRLCK, wait); }
void release(int fd, off_t byte) { set_lock(fd, byte, F_UNLCK, false); }

// Takes the byte, waiting for whoever holds it until `deadline` (monotonic
// µs); ETIMEDOUT after that. Locks have no timed wait, and a claim is held
// for a moment only, so a short poll costs nothing.
bool take_before(int fd, off_t byte, gint64 deadline) {
  for (;;) {
    if (take(fd, byte, false)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    g_usleep(std::min<gint64>(left, 10'000));
  }
}

// Binds and listens at `path`, in place of whatever stale socket is there.
Result<RefPtr<GSocketService>> listen_at(const std::string& path) {
  g_unlink(path.c_str());
  auto service = adopt_ref(g_socket_service_new());
  // Room for every connection the instance lets wait, so that a real launch
  // arriving in a burst of others is not refused by the kernel.
  g_socket_listener_set_backlog(G_SOCKET_LISTENER(service.get()), MaxHandOverConnections);
  auto address = adopt_ref(g_unix_socket_address_new(path.c_str()));
  const mode_t previous = umask(0177);  // the socket is the user's alone: 0600
  GErrorOut error;
  const bool bound = g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(),
                                                   G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                                   nullptr, nullptr, error.out());
  umask(previous);
  if (!bound) return Error{std::string("instance socket: ") + error.message()};
  return service;
}

bool write_all(GOutputStream* out, const void* data, std::size_t size) {
  return g_output_stream_write_all(out, data, size, nullptr, nullptr, nullptr);
}

// Waits for `condition` until `deadline` (monotonic µs) itself: the poll
// under GLib's timed wait counts whole milliseconds and may end a fraction
// of one early.
bool wait_before(GSocket* socket, GIOCondition condition, gint64 deadline) {
  for (;;) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return false;
    GErrorOut error;
    if (g_socket_condition_timed_wait(socket, condition, left, nullptr, error.out())) return true;
    if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return false;
  }
}

// Reads exactly `size` bytes before `deadline`, however the peer spreads
// them out.
bool read_before(GSocket* socket, char* data, std::size_t size, gint64 deadline) {
  while (size > 0) {
    if (!wait_before(socket, G_IO_IN, deadline)) return false;
    const gssize got = g_socket_receive_with_blocking(socket, data, size, FALSE, nullptr, nullptr);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Writes all of `data` before `deadline`: a stopped instance takes no more
// once its socket's buffer is full.
bool send_before(GSocket* socket, const char* data, std::size_t size, gint64 deadline) {
  while (size > 0) {
    if (!wait_before(socket, G_IO_OUT, deadline)) return false;
    const gssize sent = g_socket_send_with_blocking(socket, data, size, FALSE, nullptr, nullptr);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Sends the launch; true once the running instance has acknowledged it
// before `deadline`.
bool hand_over(GSocket* socket, const std::string& payload, gint64 deadline) {
  const auto size = static_cast<std::uint32_t>(payload.size());
  char ack = 0;
  return send_before(socket, reinterpret_cast<const char*>(&size), sizeof size, deadline) &&
         send_before(socket, payload.data(), payload.size(), deadline) &&
         read_before(socket, &ack, 1, deadline) && ack == '0';
}

// A Unix socket's connect waits only while the listener's queue is full;
// this one does not wait at all.
RefPtr<GSocket> connect_to(const std::string& path, GErrorOut& error) {
  auto socket = adopt_ref(g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, error.out()));
  if (!socket) return nullptr;
  g_socket_set_blocking(socket.get(), FALSE);
  auto address = adopt_ref(g_unix_socket_address_new(path.c_str()));
  if (!g_socket_connect(socket.get(), address.get(), nullptr, error.out())) return nullptr;
  return socket;
}

// Reads one launch from a peer of the same user within the deadline, and
// acknowledges it. Runs on a worker thread.
bool receive(GSocketConnection* connection, std::vector<std::string>& args, std::string& cwd) {
  const gint64 deadline = g_get_monotonic_time() + (HandOverDeadlineMs * 1000);
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, TimeoutSeconds);
  auto credentials = adopt_ref(g_socket_get_credentials(socket, nullptr));
  if (!credentials || g_credentials_get_unix_user(credentials.get(), nullptr) != getuid())
    return false;
  std::uint32_t size = 0;
  if (!read_before(socket, reinterpret_cast<char*>(&size), sizeof size, deadline) ||
      size > MaxHandOverBytes)
    return false;
  std::string payload(size, '\0');
  if (!read_before(socket, payload.data(), size, deadline) || !decode_launch(payload, args, cwd))
    return false;
  char ack = '0';
  return write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), &ack, 1);
}

}  // namespace

std::string encode_launch(const std::vector<std::string>& args, const std::string& cwd) {
  std::string bytes = cwd;
  bytes.push_back('\0');
  for (const auto& arg : args) {
    bytes += arg;
    bytes.push_back('\0');
  }
  return bytes;
}

bool decode_launch(std::string_view bytes, std::vector<std::string>& args, std::string& cwd) {
  if (bytes.empty() || bytes.back() != '\0') return false;
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\0', start);
    fields.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  cwd = std::move(fields.front());
  args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return true;
}

// Shared by the listener and the threads reading its connections, which may
// outlive it.
struct InstanceSocket::Receiver {
  std::atomic<bool> stopped{false};
  std::atomic<int> connections{0};
  OnLaunch on_launch;  // called on the main thread only
};

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

InstanceSocket::InstanceSocket(RefPtr<GSocketService> service, std::string path, UniqueFd lock)
    : service_(std::move(service)),
      path_(std::move(path)),
      lock_(std::move(lock)),
      receiver_(std::make_shared<Receiver>()) {}

InstanceSocket::~InstanceSocket() {
  receiver_->stopped = true;
  // Under the claim, so that no launch finds the instance's byte held and
  // its socket gone; the lock goes with the descriptor, after the socket.
  // A launch stuck in its claim does not hold up the end for long.
  take_before(lock_.get(), ClaimByte, g_get_monotonic_time() + ClaimDeadlineUs);
  g_socket_service_stop(service_.get());
  g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  g_signal_handlers_disconnect_by_data(service_.get(), this);
  g_unlink(path_.c_str());
}

namespace {
// Runs on a thread of its own: reads, answers, and posts only a whole launch.
void serve(const std::shared_ptr<InstanceSocket::Receiver>& receiver,
           const RefPtr<GSocketConnection>& connection);
}  // namespace

void InstanceSocket::listen(OnLaunch on_launch) {
  receiver_->on_launch = std::move(on_launch);
  // Accepting is cheap and stays on the main loop; reading never does.
  g_signal_connect(service_.get(), "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                  gpointer self) -> gboolean {
                     const auto& receiver = static_cast<InstanceSocket*>(self)->receiver_;
                     // Past the bound, a connection is closed unread.
                     if (receiver->connections.fetch_add(1) >= MaxHandOverConnections) {
                       receiver->connections.fetch_sub(1);
                       return TRUE;
                     }
                     try {
                       std::thread(serve, receiver, retain_ref(connection)).detach();
                     } catch (const std::system_error&) {
                       receiver->connections.fetch_sub(1);
                     }
                     return TRUE;
                   }),
                   this);
  g_socket_service_start(service_.get());
}

namespace {
void serve(const std::shared_ptr<InstanceSocket::Receiver>& receiver,
           const RefPtr<GSocketConnection>& connection) {
  std::vector<std::string> args;
  std::string cwd;
  const bool whole = receive(connection.get(), args, cwd);
  g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
  receiver->connections.fetch_sub(1);
  if (!whole) return;
  post_to_main([receiver, args = std::move(args), cwd = std::move(cwd)]() mutable {
    if (!receiver->stopped) receiver->on_launch(std::move(args), std::move(cwd));
  });
}
}  // namespace

InstanceClaim claim_instance(const std::string& application_id,
                             const std::vector<std::string>& args, const std::string& cwd) {
  const std::string path = socket_path(application_id);
  const std::string payload = encode_launch(args, cwd);
  if (payload.size() > MaxHandOverBytes) return Error{"the arguments are too long to hand over"};
  UniqueFd lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return Error{std::string("instance lock: ") + std::strerror(errno)};
  const gint64 deadline = g_get_monotonic_time() + ClaimDeadlineUs;
  // Two rounds: an instance that ends just as it is reached has let go of
  // everything by the second.
  for (int round = 0; round < 2; ++round) {
    if (!take_before(lock.get(), ClaimByte, deadline)) {
      if (errno == ETIMEDOUT)
        return Error{
            "another launch has held the instance lock for 4 s: a process of the user's "
            "that is stopped or stuck (end it and start again)"};
      return Error{std::string("instance lock: ") + std::strerror(errno)};
    }
    const bool first = take(lock.get(), InstanceByte, false);
    const int why = errno;
    if (first) {
      // No instance runs: a socket there is a stale one.
      auto service = listen_at(path);
      release(lock.get(), ClaimByte);
      if (!service) return service.error();
      return std::make_unique<InstanceSocket>(std::move(service.value()), path, std::move(lock));
    }
    release(lock.get(), ClaimByte);
    if (why != EAGAIN && why != EACCES)
      return Error{std::string("instance lock: ") + std::strerror(why)};
    GErrorOut error;
    if (auto socket = connect_to(path, error)) {
      if (hand_over(socket.get(), payload, deadline)) return HandedOver{};
      if (g_get_monotonic_time() >= deadline)
        return Error{
            "the running instance has not taken the launch over in 4 s: it is stopped "
            "or stuck (end it and start again)"};
      return Error{"the running instance did not take the launch over"};
    }
    const bool ending = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
                        g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    if (!ending) return Error{std::string("instance socket: ") + error.message()};
  }
  return Error{"no instance socket could be claimed"};
}

}  // namespace platform
