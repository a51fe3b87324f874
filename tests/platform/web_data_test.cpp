/*
 * Checks on a real temporary directory that platform::make_private_folder leaves a folder with
 * mode 0700 and refuses a path that cannot be one. The fixture makes a new root for each test and
 * removes it afterwards. Modes are read back from the file system, so a true result alone does not
 * pass.
 */
#include "platform/web/web_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  // The mask drops the file type but keeps the set-id and sticky bits, so a stray special bit also
  // breaks a comparison with 0700. stat follows links, so a link reports its target's mode.
  return status.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "web-data-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so the string must be writable and root_ is set
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PrivateFolder, IsMadeWithItsMissingParentsOrTightenedWhereItIsOpen) {
  // Missing, with two missing parents: each made 0700.
  const fs::path fresh = root_ / "share" / "deeper" / "plotvane";
  EXPECT_TRUE(platform::make_private_folder(fresh.string()));
  for (const auto& folder : {fresh, fresh.parent_path(), fresh.parent_path().parent_path()})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;

  // Left open by an earlier run: tightened, what it holds left as it is.
  const fs::path open = root_ / "open";
  fs::create_directory(open);
  // The mode is set by chmod because the umask would cut the one given at creation.
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  std::ofstream(open / "kept") << "kept";
  ASSERT_EQ(chmod((open / "kept").c_str(), 0644), 0);
  EXPECT_TRUE(platform::make_private_folder(open.string()));
  EXPECT_EQ(mode_of(open), 0700u);
  EXPECT_EQ(mode_of(open / "kept"), 0644u);

  // Reached through a link, as the engine reaches it: the folder itself.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  ASSERT_EQ(chmod(elsewhere.c_str(), 0775), 0);
  fs::create_directory_symlink(elsewhere, root_ / "linked");
  EXPECT_TRUE(platform::make_private_folder((root_ / "linked").string()));
  EXPECT_EQ(mode_of(elsewhere), 0700u);
}

TEST_F(PrivateFolder, WhatIsNoFolderIsLeftAlone) {
  const fs::path file = root_ / "file";
  std::ofstream(file) << "not a folder";
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(platform::make_private_folder(file.string()));
  EXPECT_EQ(mode_of(file), 0644u);
  // Nothing can be created below a regular file, so this fails on a parent, not on the last
  // component.
  EXPECT_FALSE(platform::make_private_folder((file / "below").string()));
  EXPECT_FALSE(platform::make_private_folder(""));
}

}  // namespace
