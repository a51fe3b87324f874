// Single instance without a D-Bus session bus: a Unix socket in the user's
// runtime folder (mode 0700, the socket itself 0600). The running instance
// listens; a later launch hands its arguments and working directory over
// and ends. Only peers of the same user are heard. A lock file beside the
// socket says whether an instance runs, so that of two launches finding a
// stale socket only one takes its place.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/result.h"

namespace platform {

// Far above any real argument list.
inline constexpr std::size_t MaxHandOverBytes = 1 << 20;
// A connection has this long, in all, to deliver its launch. Each is read
// on a thread of its own, at most this many at once; more are closed unread.
inline constexpr gint64 HandOverDeadlineMs = 2000;
inline constexpr int MaxHandOverConnections = 32;

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

class InstanceSocket {
 public:
  using OnLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Starts listening; `on_launch` runs on the main loop for each complete,
  // well-formed launch.
  void listen(OnLaunch on_launch);
  ~InstanceSocket();

  // `lock` holds the instance's lock for as long as the socket lives.
  InstanceSocket(RefPtr<GSocketService> service, std::string path, UniqueFd lock);

  // What the threads reading connections share with the listener.
  struct Receiver;

 private:
  RefPtr<GSocketService> service_;
  std::string path_;
  UniqueFd lock_;
  std::shared_ptr<Receiver> receiver_;
};

struct HandedOver {};

// Either this process is now the one instance (it owns the socket), or a
// running instance took the launch over, or neither could be arranged.
using InstanceClaim = std::variant<std::unique_ptr<InstanceSocket>, HandedOver, Error>;
InstanceClaim claim_instance(const std::string& application_id,
                             const std::vector<std::string>& args, const std::string& cwd);

// The wire form: cwd, then each argument, each ended by NUL.
std::string encode_launch(const std::vector<std::string>& args, const std::string& cwd);
bool decode_launch(std::string_view bytes, std::vector<std::string>& args, std::string& cwd);

}  // namespace platform
