// The facilities an application may register with its builder, and what
// the running application offers through each.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/app/renderer.h"

namespace platform {

class App;

// One running instance per user session. A second launch hands its
// arguments and working directory to the running instance and ends with 0;
// the handler is then called on a short-lived thread of its own.
struct SingleInstance {
  std::function<void(App, std::vector<std::string> args, std::string cwd)> on_second_launch;
};

// Links of the configured URL schemes that reach the running instance.
struct DeepLink {};

// Opens addresses in the user's default browser.
struct LinkOpener {
  bool with_page_script = true;
  // The facility's own page script would send link clicks to the browser;
  // off, it adds nothing to pages.
  LinkOpener& page_script(bool on) {
    with_page_script = on;
    return *this;
  }
};

using FacilitySpec = std::variant<SingleInstance, DeepLink, LinkOpener>;

enum class FacilityKind { SingleInstance, DeepLink, LinkOpener };
FacilityKind kind_of(const FacilitySpec& facility);

struct DeepLinkEvent {
  std::string payload;  // JSON array text of the delivered links, in order
};

class DeepLinkFacility {
 public:
  using Listener = std::function<void(const DeepLinkEvent&)>;

  // Listeners run on the main thread, once per delivery, until clear().
  void listen(Listener listener);

  // The links of the configured schemes among a launch's arguments (the
  // program name excluded), in order; empty when there are none.
  static std::vector<std::string> links_in(const std::vector<std::string>& args,
                                           const std::vector<std::string>& schemes);

  // The JSON array text of `links` that a DeepLinkEvent carries.
  static std::string payload_of(const std::vector<std::string>& links);

  // Main thread: announces links to every listener.
  void announce(const std::vector<std::string>& links);
  void clear();

 private:
  std::mutex mutex_;
  std::vector<Listener> listeners_;  // guarded by mutex_
};

class LinkOpenerFacility {
 public:
  explicit LinkOpenerFacility(bool page_script) : page_script_(page_script) {}
  // Any thread. Failures are ignored.
  void open(std::string_view address);
  bool page_script() const { return page_script_; }
  // What the shell set for its own rendering stays out of the programs it opens.
  void keep_from_launched(RendererChoice renderer) { renderer_ = std::move(renderer); }

 private:
  bool page_script_;
  RendererChoice renderer_;
};

}  // namespace platform
