// One launch claiming the instance socket, for the test of two launches
// racing on a stale one. It says on standard output what it does:
// "unlink" when it is about to remove the socket (and then waits for a byte
// on standard input before it goes on), "wait" when it finds another
// launch's claim held and waits for it,
// then "first", "handed-over" or "error: ...". The first instance then
// says "launch" when a launch reaches it, and ends; so does either once
// standard input closes.
//
//   instance_claim_helper APPLICATION_ID
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/app/instance_socket.h"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(STDOUT_FILENO, text.data(), text.size());
}

bool held_once = false;
bool said_wait = false;

}  // namespace

// GLib's g_unlink and the platform's own calls come here first.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved names
extern "C" int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  static const auto real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
  const std::string name = path;
  if (!held_once && name.ends_with(".instance")) {
    held_once = true;
    say("unlink");
    char go = 0;
    (void)!read(STDIN_FILENO, &go, 1);
  }
  return real(path);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved names
extern "C" int fcntl(int fd, int command, ...) {
  using Fcntl = int (*)(int, int, ...);
  static const auto real = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl"));
  va_list list;
  va_start(list, command);
  void* argument = va_arg(list, void*);
  va_end(list);
  const int result = real(fd, command, argument);
  const int why = errno;
  // The claim's byte (1), refused: from here on the launch waits for it.
  const auto* lock = static_cast<const struct flock*>(argument);
  if (command == F_OFD_SETLK && result != 0 && (why == EAGAIN || why == EACCES) &&
      lock->l_type == F_WRLCK && lock->l_start == 1 && !said_wait) {
    said_wait = true;
    say("wait");
  }
  errno = why;
  return result;
}

int main(int argc, char** argv) try {
  if (argc != 2) return 2;
  auto claim = platform::claim_instance(argv[1], {"plotvane", "launched"}, "/");
  if (std::holds_alternative<platform::HandedOver>(claim)) {
    say("handed-over");
    return 0;
  }
  if (auto* error = std::get_if<platform::Error>(&claim)) {
    say("error: " + error->description);
    return 1;
  }
  say("first");
  auto& socket = std::get<std::unique_ptr<platform::InstanceSocket>>(claim);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  socket->listen([loop](const std::vector<std::string>&, const std::string&) {
    say("launch");
    g_main_loop_quit(loop);
  });
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(
      input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel*, GIOCondition, gpointer data) -> gboolean {
        char byte = 0;
        if (read(STDIN_FILENO, &byte, 1) > 0) return G_SOURCE_CONTINUE;
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_io_channel_unref(input);
  g_main_loop_unref(loop);
  return 0;
} catch (...) {
  say("error: an exception");
  return 1;
}
