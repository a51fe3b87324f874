// A download's file while it comes in: a hidden name beside the chosen one,
// in a folder held open from the choice on. Every later step (checking what
// the engine created, moving the whole file into place, removing what is
// left) goes through that folder's descriptor, so a folder renamed or
// replaced by a symlink meanwhile neither hides the partial file from the
// clean-up nor redirects the result.
#pragma once

#include <memory>
#include <string>

namespace platform {

class PartialFile {
 public:
  // For a download the user chose to save at `chosen`: nothing when its
  // folder cannot be opened, no free name is found, or `chosen` exists and
  // is not a plain file.
  static std::unique_ptr<PartialFile> beside(const std::string& chosen);
  // Removes the partial file, unless it was put in place.
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Where the engine writes, by path.
  const std::string& path() const { return path_; }
  // Whether path() names the plain file in the folder held open: false when
  // the folder's path led elsewhere by the time the engine created it.
  bool created_in_folder() const;
  // Moves the complete file to the chosen name. A file there is replaced
  // only when the user confirmed it and it still is a plain file; anything
  // else there (a folder, a symlink, a file that appeared meanwhile) is
  // left alone and the partial file removed. Whether it was moved.
  bool put_in_place();
  // Removes the partial file now.
  void remove();

 private:
  PartialFile(int folder, const std::string& folder_path, std::string name, std::string final_name,
              bool replace);

  int folder_;
  std::string folder_path_;
  std::string path_;
  std::string name_;
  std::string final_name_;
  bool replace_;
  bool settled_ = false;
};

}  // namespace platform
