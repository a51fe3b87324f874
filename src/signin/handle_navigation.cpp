#include "signin/handle_navigation.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/fatal.h"
#include "config/build_config.h"
#include "signin/link_policy.h"
#include "signin/navigation_policy.h"
#include "signin/shell.h"

namespace signin {

namespace {

url::Url fixed_address(std::string_view text) {
  auto address = url::parse(text);
  if (!address) base::fatal("fixed address", text);
  return std::move(*address);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool carry_out(const AppHandlePtr& app, const NavDecision& decision) {
  return std::visit(Overloaded{
                        [](const Allow&) { return true; },
                        [](const Deny&) { return false; },
                        [&](const OpenBrowserAndWait& d) {
                          app->open_in_browser(d.address);
                          show_in_main_later(app, fixed_address(config::WaitingPageUrl));
                          return false;
                        },
                        [&](const ShowWaiting&) {
                          show_in_main_later(app, fixed_address(config::WaitingPageUrl));
                          return false;
                        },
                        [&](const OpenBrowser& d) {
                          app->open_in_browser(d.address);
                          return false;
                        },
                        [&](const ShowChart&) {
                          show_in_main_later(app, fixed_address(config::ChartUrl));
                          return false;
                        },
                        [&](const ShowSignInHere&) {
                          show_in_main_later(app, fixed_address(config::SignInHereUrl));
                          return false;
                        },
                    },
                    decision);
}

}  // namespace

bool handle_navigation(const AppHandlePtr& app, const url::Url& address) {
  try {
    NavDecision decision;
    {
      auto shell = app->shell().lock();
      if (shell.poisoned()) return false;
      decision = decide_navigation(*shell, address);
    }
    return carry_out(app, decision);
  } catch (...) {
    // Called from the web view's callback: nothing may escape. An exception
    // that left the lock scope above has poisoned the Shell already.
    return false;
  }
}

void handle_new_window(const AppHandlePtr& app, const url::Url& address, bool by_user) {
  try {
    switch (decide_new_window(address, by_user)) {
      case LinkAction::Nothing:
        return;
      case LinkAction::LoadInWindow:
        show_in_main_later(app, address);
        return;
      case LinkAction::HandToDesktop:
        app->open_in_browser(address.href());
        return;
    }
  } catch (...) {
    // As for navigations: nothing escapes into the web view's callback.
  }
}

void handle_main_frame_commit(const AppHandlePtr& app, const url::Url& address) {
  try {
    auto shell = app->shell().lock();
    if (shell.poisoned()) return;
    note_main_frame_commit(*shell, address);
  } catch (...) {
    // As for navigations: nothing escapes into the web view's callback.
  }
}

void show_in_main_later(const AppHandlePtr& app, const url::Url& address) {
  try {
    app->run_on_new_thread([app, address] {
      try {
        app->load_in_main(address);
      } catch (...) {
        // A failed load request is ignored like a missing web view.
      }
    });
  } catch (const std::system_error&) {
    // Without the thread the shell would silently stop following its own
    // decisions; it stops instead.
    std::abort();
  }
}

}  // namespace signin
