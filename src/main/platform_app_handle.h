// The sign-in code's view of the running application, over the platform.
#pragma once

#include "platform/app/app.h"
#include "signin/app_handle.h"

namespace app {

class PlatformAppHandle final : public signin::AppHandle {
 public:
  explicit PlatformAppHandle(platform::App app) : app_(std::move(app)) {}

  base::Guarded<signin::Shell>& shell() override;
  void open_in_browser(std::string_view address) override;
  bool load_in_main(const url::Url& address) override;
  bool focus_main() override;
  void run_on_new_thread(std::function<void()> work) override;

 private:
  platform::App app_;
};

inline constexpr std::string_view MainLabel = "main";

}  // namespace app
