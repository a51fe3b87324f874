// What the download tests share: the save dialog as a test answers it,
// the session's downloads as they end, and a folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "page_driver.h"
#include "platform/web/downloads.h"

namespace display_test {

// The save dialog as the test answers it: the path to give back, or
// nothing for "Cancel"; answered from the main loop, later, like the real
// one, or, while `hold` is set, only when the test calls answer_held.
class AnsweringChooser final : public platform::DownloadChooser {
 public:
  struct Asked {
    std::string folder;
    std::string name;
  };
  std::vector<Asked> asked;
  std::optional<std::string> answer;
  bool hold = false;

  void choose(GtkWindow*, const std::string& folder, const std::string& name,
              std::function<void(std::optional<std::string>)> done) override;
  // Answers the dialogs held so far with `path`.
  void answer_held(const std::optional<std::string>& path);

 private:
  std::vector<std::function<void(std::optional<std::string>)>> held_;
};

// Every download of the session, and how many have ended (after the
// shell's own handlers, which were connected first).
class Downloads {
 public:
  explicit Downloads(WebKitWebView* view);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;
  bool wait_for_ended(int count) const;
  int ended = 0;

 private:
  WebKitNetworkSession* session_;
  gulong id_;
};

struct DownloadFixture {
  ShellSession& s;
  std::shared_ptr<AnsweringChooser> chooser = std::make_shared<AnsweringChooser>();
  Downloads downloads{s.page.view()};
  std::string folder;

  explicit DownloadFixture(ShellSession& session);
  ~DownloadFixture();
  DownloadFixture(const DownloadFixture&) = delete;
  DownloadFixture& operator=(const DownloadFixture&) = delete;

  // Runs `script` in the top frame and waits until `count` downloads have ended.
  testing::AssertionResult download(const std::string& script, int count = 1);

  // Names in `where` (the fixture's folder by default), with a file's text
  // after "=", a folder's name followed by "/", a symlink's target after "->".
  std::set<std::string> listing(const std::string& where = "") const;
  static std::string text_of(const std::string& path);
};

// A script that takes the top frame to `uri`.
std::string go(const std::string& uri);

}  // namespace display_test
