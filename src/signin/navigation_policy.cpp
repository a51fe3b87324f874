#include "signin/navigation_policy.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/host_on_domain.h"
#include "config/build_config.h"
#include "signin/sign_in.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace signin {

namespace {

using namespace std::string_view_literals;

std::string_view without_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

bool is_start_address(const url::Url& address) {
  // Exact on purpose: "plotvane.com." or another subdomain is not a start.
  const auto host = address.host();
  return address.scheme() == "https" && host && is_service_host(*host) &&
         without_trailing(address.path(), '/') == "/app-connect/start";
}

bool is_blocked(std::string_view host) {
  constexpr std::string_view Domain = config::BlockedDomain;
  if (host == Domain) return true;
  static constexpr std::string_view Prefixes[] = {"www.", "portal."};
  return std::ranges::any_of(Prefixes, [&](std::string_view prefix) {
    return host.size() == prefix.size() + Domain.size() && host.starts_with(prefix) &&
           host.substr(prefix.size()) == Domain;
  });
}

NavDecision from_start(StartOutcome outcome) {
  if (auto* opened = std::get_if<Opened>(&outcome))
    return OpenBrowserAndWait{std::move(opened->browser_url)};
  if (std::holds_alternative<AlreadyWaiting>(outcome)) return ShowWaiting{};
  return Deny{};
}

NavDecision waiting_page_command(Shell& shell, std::string_view path) {
  if (!shell.on_waiting_page) return Deny{};
  if (path == "/here") {
    reset(shell);
    return ShowSignInHere{};
  }
  if (path == "/reopen") {
    expire_stale(shell);
    if (shell.pending) return OpenBrowser{shell.pending->browser_url};
    return ShowChart{};
  }
  if (path == "/cancel") {
    reset(shell);
    return ShowChart{};
  }
  return Deny{};
}

}  // namespace

bool is_service_host(std::string_view host) {
  return host == config::ServiceHost ||
         (host.size() == config::ServiceHost.size() + 4 && host.starts_with("www."sv) &&
          host.substr(4) == config::ServiceHost);
}

bool is_service_page(const url::Url& address) {
  const auto host = address.host();
  return address.scheme() == "https" && host && is_service_host(*host) && !address.port();
}

std::vector<std::string> service_origins() {
  const std::string host(config::ServiceHost);
  return {"https://" + host, "https://www." + host};
}

bool is_on_service_domain(std::string_view host) {
  return base::host_on_domain(host, config::ServiceHost);
}

// A path whose first two non-empty pieces, once percent-decoded and
// lower-cased, are "app-connect" and "finish". Browsers and servers may read
// "/APP-CONNECT//finish" or "/app%2Dconnect/finish" as the finish page too.
bool is_finish_path(std::string_view path) {
  std::string text = url::utf8_decode_lossy(url::percent_decode(path));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view rest = text;
  std::string_view pieces[2];
  std::size_t found = 0;
  while (found < 2 && !rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) pieces[found++] = piece;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return found == 2 && pieces[0] == "app-connect" && pieces[1] == "finish";
}

NavDecision decide_navigation(Shell& shell, const url::Url& address) {
  // No local file shows in the window, whatever asked for it (a dropped file
  // the page does not take ends up here).
  if (address.scheme() == "file") return Deny{};

  // 1. Sign-in start.
  if (is_start_address(address)) return from_start(start_sign_in(shell, address));

  // Rules 2 to 4 read the host without its trailing dots: "host." names the
  // same machine as "host".
  const auto host = address.host();
  const std::string_view bare_host = host ? without_trailing(*host, '.') : std::string_view{};

  // 2. Commands of the waiting page, whatever the scheme.
  if (host && bare_host == config::ShellCommandHost) {
    return waiting_page_command(shell, address.path());
  }

  // 3. The second service's pages.
  if (is_blocked(bare_host)) return Deny{};

  // 4. Only the finish address the shell issued may load, once.
  if (is_on_service_domain(bare_host) && is_finish_path(address.path())) {
    if (!check_finish(shell, address)) return Deny{};
  }

  // 5. Allow.
  return Allow{};
}

void note_main_frame_commit(Shell& shell, const url::Url& address) {
  shell.on_waiting_page = address.href() == config::WaitingPageUrl;
}

}  // namespace signin
