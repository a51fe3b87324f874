#include "platform/app/sandbox_check.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

// Where the engine runs its sandbox from (its build-time path).
constexpr const char* SandboxProgram = "/usr/bin/bwrap";

// The steps, in the order the sandbox takes them.
enum class Step : int { UserMap, Mount };

struct Probe {
  bool own_user_namespace = false;
  std::string uid_map;
  std::string gid_map;
  int report = -1;  // the pipe's end the child writes a failed step to
};

// In the child, which shares nothing with the threads of the parent it was
// copied from: system calls only, nothing that allocates or locks.
bool write_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int why = errno;
  close(fd);
  errno = why;
  return whole;
}

[[noreturn]] void report_failure(const Probe& probe, Step step) {
  const std::array<int, 2> failure = {static_cast<int>(step), errno};
  (void)!write(probe.report, failure.data(), sizeof failure);
  _exit(1);
}

// What the sandbox does first in its namespaces: maps its user, makes the
// mounts its own and mounts a tmpfs to build the sandbox's root in.
int probe_namespaces(void* data) {
  const auto& probe = *static_cast<const Probe*>(data);
  if (probe.own_user_namespace && (!write_file("/proc/self/setgroups", "deny") ||
                                   !write_file("/proc/self/uid_map", probe.uid_map) ||
                                   !write_file("/proc/self/gid_map", probe.gid_map)))
    report_failure(probe, Step::UserMap);
  if (mount(nullptr, "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0 ||
      mount("tmpfs", "/tmp", "tmpfs", MS_NODEV | MS_NOSUID, nullptr) != 0)
    report_failure(probe, Step::Mount);
  _exit(0);
}

std::string cause(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::string> sandbox_cannot_start() {
  // Inside Flatpak the engine asks Flatpak for its sandbox instead; a
  // set-user-ID bubblewrap makes its namespaces with root's rights.
  if (access("/.flatpak-info", F_OK) == 0) return std::nullopt;
  struct stat program {};
  if (stat(SandboxProgram, &program) == 0 && (program.st_mode & S_ISUID) != 0 &&
      program.st_uid == 0)
    return std::nullopt;

  Probe probe;
  // Root makes namespaces without one of users; anyone else needs one.
  probe.own_user_namespace = getuid() != 0;
  probe.uid_map = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
  probe.gid_map = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return cause("a pipe for the check", errno);
  probe.report = pipe_ends[1];

  int flags = CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | SIGCHLD;
  if (probe.own_user_namespace) flags |= CLONE_NEWUSER;
  // The child runs on its own copy of this memory, as after fork().
  std::vector<char> stack(std::size_t{64} * 1024);
  const pid_t child = clone(probe_namespaces, stack.data() + stack.size(), flags, &probe);
  const int clone_error = errno;
  close(pipe_ends[1]);
  if (child < 0) {
    close(pipe_ends[0]);
    return cause(probe.own_user_namespace ? "creating a user namespace" : "creating namespaces",
                 clone_error);
  }
  std::array<int, 2> failure{};
  ssize_t got = 0;
  do {
    got = read(pipe_ends[0], failure.data(), sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof failure))
    return cause(static_cast<Step>(failure[0]) == Step::UserMap
                     ? "mapping the user in its namespace"
                     : "mounting in its namespaces",
                 failure[1]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return cause("the check", ECHILD);
  return std::nullopt;
}

std::string sandbox_failure_description(const std::string& cause, bool translated) {
  static const char* const words =
      N_("the web engine's sandbox cannot start: this system does not let programs create user "
         "namespaces (%s). An administrator can allow them: set the sysctl "
         "user.max_user_namespaces above 0 (and kernel.unprivileged_userns_clone to 1 where the "
         "kernel has it), or let this program create them in the AppArmor or container policy. It "
         "does not run without its sandbox.");
  const GUniquePtr<char> text(g_strdup_printf(translated ? _(words) : words, cause.c_str()));
  return text.get();
}

}  // namespace platform
