#include "platform/web/partial_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

bool plain_file_at(int folder, const std::string& name, struct stat* info) {
  return fstatat(folder, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info->st_mode);
}

bool absent_at(int folder, const std::string& name) {
  struct stat info = {};
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// WebKit reserves the name it is given with an empty file, writes beside it
// under that name plus this, and moves that over it once complete.
constexpr const char* EngineSuffix = ".wkdownload";

}  // namespace

std::unique_ptr<PartialFile> PartialFile::beside(const std::string& chosen) {
  const GUniquePtr<char> folder_path(g_path_get_dirname(chosen.c_str()));
  const GUniquePtr<char> final_name(g_path_get_basename(chosen.c_str()));
  const std::string name_of_final = final_name.get();
  if (name_of_final.empty() || name_of_final == "/" || name_of_final == "." ||
      name_of_final == "..")
    return nullptr;
  const int folder = open(folder_path.get(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return nullptr;
  struct stat info = {};
  const bool replace = !absent_at(folder, name_of_final);
  if (replace && !plain_file_at(folder, name_of_final, &info)) {
    close(folder);
    return nullptr;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".plotvane-download-%08x%08x.part", g_random_int(),
                  g_random_int());
    if (absent_at(folder, name))
      return std::unique_ptr<PartialFile>(
          new PartialFile(folder, folder_path.get(), name, name_of_final, replace));
  }
  close(folder);
  return nullptr;
}

PartialFile::PartialFile(int folder, const std::string& folder_path, std::string name,
                         std::string final_name, bool replace)
    : folder_(folder),
      folder_path_(folder_path),
      path_(folder_path + "/" + name),
      name_(std::move(name)),
      final_name_(std::move(final_name)),
      replace_(replace) {}

PartialFile::~PartialFile() {
  remove();
  close(folder_);
}

bool PartialFile::created_in_folder() const {
  // Judged by the folder the path leads to, not by the file there: the
  // engine may move the finished file over its reserved name at any
  // moment, between any two looks at it.
  struct stat file = {};
  struct stat held = {};
  struct stat reached = {};
  return plain_file_at(folder_, name_, &file) && fstat(folder_, &held) == 0 &&
         stat(folder_path_.c_str(), &reached) == 0 && S_ISDIR(reached.st_mode) &&
         held.st_dev == reached.st_dev && held.st_ino == reached.st_ino;
}

bool PartialFile::put_in_place() {
  if (settled_) return false;
  struct stat info = {};
  int moved = -1;
  // Unless the engine's own move happened (its path may have led
  // elsewhere), what is at name_ is only the reserved empty file.
  const bool whole = absent_at(folder_, name_ + EngineSuffix);
  if (whole && absent_at(folder_, final_name_))
    moved = renameat2(folder_, name_.c_str(), folder_, final_name_.c_str(), RENAME_NOREPLACE);
  else if (whole && replace_ && plain_file_at(folder_, final_name_, &info))
    moved = renameat(folder_, name_.c_str(), folder_, final_name_.c_str());
  if (moved != 0) {
    remove();
    return false;
  }
  settled_ = true;
  return true;
}

void PartialFile::remove() {
  if (settled_) return;
  for (const std::string& name : {name_, name_ + EngineSuffix}) {
    struct stat info = {};
    if (plain_file_at(folder_, name, &info)) unlinkat(folder_, name.c_str(), 0);
    // The engine opens by path: had the path led elsewhere by then, its
    // files are there, under this transfer's random name.
    const std::string by_path = path_ + name.substr(name_.size());
    if (lstat(by_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(by_path.c_str());
  }
}

}  // namespace platform
