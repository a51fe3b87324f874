#include "platform/web/web_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit.h>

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

std::string folder_under(const char* home) {
  const char* program = g_get_prgname();
  if (!home || !program || !*program) return {};
  const GUniquePtr<char> path(g_build_filename(home, program, nullptr));
  return path.get();
}

}  // namespace

bool make_private_folder(const std::string& path) {
  if (path.empty()) return false;
  // The XDG base directory specification's mode for the folders it makes,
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

  const GUniquePtr<char> cookies(g_build_filename(engine_data, CookiesFileName, nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookies.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace platform
