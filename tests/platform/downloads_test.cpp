// The pure parts of downloads: the name proposed in the save dialog and
// which pages may ask for a download at all; and what the partial file
// takes for the engine's file.
#include "platform/web/downloads.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/web/partial_file.h"

namespace {

TEST(DownloadName, KeepsTheLastPieceWithoutLeadingDotsOrControlCharacters) {
  struct Case {
    std::string suggested;
    std::string proposed;
  };
  // Both kinds of slash separate pieces, so "..\..\autoexec.bat" keeps only its last one. Leading
  // dots and spaces then go together, as in " . .profile", and each control character becomes one
  // underscore. When nothing is left, as for "..", "dir/" or an empty name, the proposal is
  // "download". Bytes of UTF-8 letters stay as they are.
  const Case cases[] = {
      {"report.csv", "report.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\autoexec.bat", "autoexec.bat"},
      {".hidden", "hidden"},
      {" . .profile", "profile"},
      {"a\nb\x7f.txt", "a_b_.txt"},
      {"chart 2026.png", "chart 2026.png"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
      {"d\xc3\xa9j\xc3\xa0.csv", "d\xc3\xa9j\xc3\xa0.csv"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::safe_download_name(c.suggested), c.proposed) << c.suggested;
}

TEST(DownloadAllowed, OnlyHttpsPagesFilesAndReferrersOfTheDomain) {
  const std::string page = "https://plotvane.com/chart";
  struct Case {
    std::string download;
    std::string page;
    std::string referer;
    bool allowed;
  };
  const Case cases[] = {
      {"https://plotvane.com/export.csv", page, page, true},
      {"https://data.plotvane.com/export.csv", "https://www.plotvane.com/", page, true},
      {"https://PLOTVANE.com/x", page, "https://plotvane.com/", true},
      {"blob:https://plotvane.com/0b6c6f5e", page, "", true},
      {"BLOB:https://plotvane.com/0b6c6f5e", page, "", true},
      // "host." names the machine "host" names, for the policy as here.
      {"https://plotvane.com./x", "https://plotvane.com./chart", "https://plotvane.com./", true},
      {"https://data.plotvane.com../x", page, page, true},
      {"blob:https://plotvane.com./0b6c6f5e", page, "", true},
      // A frame that withholds its address may be anyone's.
      {"https://plotvane.com/export.csv", page, "", false},
      {"https://evil.example/x", page, page, false},
      {"https://plotvane.com.evil.example/x", page, page, false},
      {"https://plotvane.com.evil.example./x", page, page, false},
      {"https://evilplotvane.com/x", page, page, false},
      {"http://plotvane.com/x", page, page, false},
      {"https://plotvane.com/x", "https://evil.example/", page, false},
      {"https://plotvane.com/x", "", page, false},
      {"https://plotvane.com/x", "plotvane-asset://localhost/waiting.html", page, false},
      {"https://plotvane.com/x", page, "http://plotvane.com/", false},
      {"https://plotvane.com/x", page, "https://evil.example/frame", false},
      {"blob:https://evil.example/0b6c6f5e", page, "", false},
      {"blob:null/0b6c6f5e", page, "", false},
      {"data:text/plain,hi", page, "", false},
      {"file:///etc/passwd", page, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::download_allowed(c.download, c.page, c.referer, "plotvane.com"), c.allowed)
        << c.download << " on " << c.page << " from " << c.referer;
  EXPECT_FALSE(platform::download_allowed("https://plotvane.com/x", page, page, ""));
}

TEST(ArrivedWhole, WhatWasAnnouncedOrWhatCannotBeCounted) {
  struct Case {
    std::uint64_t received;
    std::uint64_t announced;
    std::string encoding;
    bool whole;
  };
  const Case cases[] = {
      {5, 5, "", true},
      {1048576, 1048576, "identity", true},
      {1048576, 10000000000, "", false},
      {1048576, 10000000000, "Identity", false},
      {0, 4, "", false},
      {4, 0, "", true},  // no length given: the end of the data is the end
      {1048576, 300, "gzip", true},
      {100, 300, "br", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::arrived_whole(c.received, c.announced, c.encoding), c.whole)
        << c.received << " of " << c.announced << " " << c.encoding;
}

// The engine creates its file by path and, once finished, moves the whole
// file over that name: at any moment of that, the file is where it was
// meant to be, unless the path's folder led elsewhere when it was created.
TEST(PartialFile, TheEnginesFileCountsWhereverItsPathsFolderLed) {
  namespace fs = std::filesystem;
  const auto make = [](const std::string& path) { std::ofstream(path) << "x"; };
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& path)> engine;
    bool in_folder;
  };
  const Case cases[] = {
      {"nothing created yet", [](const std::string&, const std::string&) {}, false},
      {"created", [&](const std::string&, const std::string& path) { make(path); }, true},
      {"the whole file moved over it",
       [&](const std::string&, const std::string& path) {
         make(path);
         make(path + ".wkdownload");
         fs::rename(path + ".wkdownload", path);
       },
       true},
      {"created after the folder became a symlink",
       [&](const std::string& folder, const std::string& path) {
         fs::rename(folder + "/in", folder + "/moved");
         fs::create_directory_symlink(folder + "/elsewhere", folder + "/in");
         make(path);
       },
       false},
  };
  for (const auto& c : cases) {
    char* made = g_dir_make_tmp("plotvane-partial-XXXXXX", nullptr);
    ASSERT_TRUE(made);
    const std::string folder = made;
    g_free(made);
    fs::create_directory(folder + "/in");
    fs::create_directory(folder + "/elsewhere");
    {
      const auto file = platform::PartialFile::beside(folder + "/in/chosen.csv");
      ASSERT_TRUE(file) << c.what;
      c.engine(folder, file->path());
      EXPECT_EQ(file->created_in_folder(), c.in_folder) << c.what;
    }
    fs::remove_all(folder);
  }
}

}  // namespace
