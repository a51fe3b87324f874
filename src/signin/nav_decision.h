// What the navigation policy decides for one navigation of the main web view.
#pragma once

#include <string>
#include <variant>

namespace signin {

// Let the web view load the address.
struct Allow {
  bool operator==(const Allow&) const = default;
};
// Refuse it; nothing else happens.
struct Deny {
  bool operator==(const Deny&) const = default;
};
// Refuse it, open the address in the system browser, then show the waiting page.
struct OpenBrowserAndWait {
  std::string address;
  bool operator==(const OpenBrowserAndWait&) const = default;
};
// Refuse it and show the waiting page.
struct ShowWaiting {
  bool operator==(const ShowWaiting&) const = default;
};
// Refuse it and open the address in the system browser.
struct OpenBrowser {
  std::string address;
  bool operator==(const OpenBrowser&) const = default;
};
// Refuse it and show the chart.
struct ShowChart {
  bool operator==(const ShowChart&) const = default;
};
// Refuse it and show the service's own sign-in page inside the window.
struct ShowSignInHere {
  bool operator==(const ShowSignInHere&) const = default;
};

using NavDecision = std::variant<Allow, Deny, OpenBrowserAndWait, ShowWaiting, OpenBrowser,
                                 ShowChart, ShowSignInHere>;

}  // namespace signin
