#include "download_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/window/window.h"
#include "shell_fixture.h"

namespace display_test {

namespace fs = std::filesystem;

void AnsweringChooser::choose(GtkWindow*, const std::string& folder, const std::string& name,
                              std::function<void(std::optional<std::string>)> done) {
  asked.push_back({folder, name});
  if (hold) {
    held_.push_back(std::move(done));
    return;
  }
  // The answer is copied now, so a test may change it before the idle callback runs. The source
  // owns the heap copy and frees it through its destroy notify.
  auto* later = new std::function<void()>([done = std::move(done), a = answer] { done(a); });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer f) -> gboolean {
        (*static_cast<std::function<void()>*>(f))();
        return G_SOURCE_REMOVE;
      },
      later, [](gpointer f) { delete static_cast<std::function<void()>*>(f); });
}

void AnsweringChooser::answer_held(const std::optional<std::string>& path) {
  // The list is emptied first, so a dialog opened from within a callback is held for the next call
  // and cannot disturb this loop.
  for (auto& done : std::exchange(held_, {})) done(path);
}

Downloads::Downloads(WebKitWebView* view) {
  session_ = webkit_web_view_get_network_session(view);
  id_ = g_signal_connect(session_, "download-started",
                         G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* d, gpointer self) {
                           // WebKit emits "finished" after "failed" too, so cancelled and broken
                           // downloads also count as ended.
                           g_signal_connect(d, "finished",
                                            G_CALLBACK(+[](WebKitDownload*, gpointer s) {
                                              ++static_cast<Downloads*>(s)->ended;
                                            }),
                                            self);
                         }),
                         this);
}

Downloads::~Downloads() { g_signal_handler_disconnect(session_, id_); }

bool Downloads::wait_for_ended(int count) const {
  return wait_until([&] { return ended >= count; });
}

DownloadFixture::DownloadFixture(ShellSession& session) : s(session) {
  s.app.window("main")->replace_download_chooser(chooser);
  char* made = g_dir_make_tmp("plotvane-downloads-XXXXXX", nullptr);
  folder = made ? made : "";
  g_free(made);
}

DownloadFixture::~DownloadFixture() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

testing::AssertionResult DownloadFixture::download(const std::string& script, int count) {
  // The count runs for the whole session: with 2 already ended and `count` 1, the wait is for 3.
  const int before = downloads.ended;
  s.page.json(script);
  if (!downloads.wait_for_ended(before + count))
    return testing::AssertionFailure() << "no download ended after " << script;
  run_pending();
  return testing::AssertionSuccess();
}

std::set<std::string> DownloadFixture::listing(const std::string& where) const {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(where.empty() ? folder : where)) {
    std::string name = entry.path().filename().string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be listed as "name/".
    if (entry.is_symlink())
      name += "->" + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      name += "/";
    else
      name += "=" + text_of(entry.path().string());
    out.insert(name);
  }
  return out;
}

// A file that cannot be opened reads as empty text, just like an empty one.
std::string DownloadFixture::text_of(const std::string& path) {
  const std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string go(const std::string& uri) { return "location.href = " + script_string(uri); }

}  // namespace display_test
