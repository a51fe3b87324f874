#include "platform/web/web_data.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

constexpr mode_t PrivateMode = 0700;

// A folder opened for its status and mode, closed with its owner.
class OpenFolder {
 public:
  // Follows a link: the engine writes wherever the folder's name leads.
  explicit OpenFolder(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Less room than this is a full file system to the engine's databases.
constexpr unsigned long long MinFreeBytes = 1024ULL * 1024;

// Why nothing can be written to the folder, or nothing.
std::optional<std::string> unwritable(const std::string& folder) {
  if (access(folder.c_str(), W_OK) != 0) return std::string(std::strerror(errno));
  struct statvfs room {};
  if (statvfs(folder.c_str(), &room) == 0 &&
      static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < MinFreeBytes)
    return std::string("its file system is full");
  return std::nullopt;
}

// A cookie database that is not one (SQLite's header is missing: a file
// cut short or overwritten) would never be read or written again, and
// every start would begin signed out: it is set aside, and a new one made.
void set_aside_if_damaged(const std::string& cookies) {
  static constexpr char Header[] = "SQLite format 3";  // with its NUL: 16 bytes
  std::array<char, sizeof Header> start{};
  const int fd = open(cookies.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  const ssize_t got = read(fd, start.data(), start.size());
  close(fd);
  if (got == 0 || (got == static_cast<ssize_t>(start.size()) &&
                   std::memcmp(start.data(), Header, sizeof Header) == 0))
    return;
  const std::string aside = cookies + ".damaged";
  if (g_rename(cookies.c_str(), aside.c_str()) != 0) return;
  g_unlink((cookies + "-journal").c_str());
  g_printerr(
      "%s: the cookie database %s was damaged: it is set aside as %s, and the cookies "
      "in it are lost\n",
      g_get_prgname(), cookies.c_str(), aside.c_str());
}

std::string folder_under(const char* home) {
  const char* program = g_get_prgname();
  if (!home || !program || !*program) return {};
  const GUniquePtr<char> path(g_build_filename(home, program, nullptr));
  return path.get();
}

}  // namespace

bool make_private_folder(const std::string& path) {
  if (path.empty()) return false;
  // The mode the XDG Base Directory standard gives the folders it makes,
  // the data and cache homes included.
  if (g_mkdir_with_parents(path.c_str(), PrivateMode) != 0) return false;
  const OpenFolder folder(path);
  struct stat status {};
  if (folder.get() < 0 || fstat(folder.get(), &status) != 0 || status.st_uid != geteuid())
    return false;
  if ((status.st_mode & 07777) == PrivateMode) return true;
  return fchmod(folder.get(), PrivateMode) == 0;
}

void keep_web_data() {
  const std::string data = folder_under(g_get_user_data_dir());
  const std::string cache = folder_under(g_get_user_cache_dir());
  make_private_folder(data);
  make_private_folder(cache);

  WebKitNetworkSession* session = webkit_network_session_get_default();
  if (webkit_network_session_is_ephemeral(session)) return;
  WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
  // What the engine uses is what it reports; should that ever differ from
  // the folders above, those it reports are made private too (later, but
  // before its network process starts).
  const char* engine_data = webkit_website_data_manager_get_base_data_directory(manager);
  const char* engine_cache = webkit_website_data_manager_get_base_cache_directory(manager);
  if (engine_data && data != engine_data) make_private_folder(engine_data);
  if (engine_cache && cache != engine_cache) make_private_folder(engine_cache);
  if (!engine_data) return;
  // Once, in the shell's words, rather than each time the engine tries.
  if (auto why = unwritable(engine_data)) {
    g_printerr(
        "%s: cookies and site data cannot be kept in %s (%s): they last until the "
        "application ends\n",
        g_get_prgname(), engine_data, why->c_str());
    return;
  }

  const GUniquePtr<char> cookies(g_build_filename(engine_data, CookiesFileName, nullptr));
  set_aside_if_damaged(cookies.get());
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookies.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace platform
