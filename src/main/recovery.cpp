/*
 * Decides, from addresses and times alone, what the main window loads after a failed load, an
 * ended web process or the network's return. load_failed and web_process_ended choose error pages,
 * mostly through show, which records what the page's button loads and whether the network is
 * awaited. network_back, retry_due and command act on that record later, and only while an error
 * page shows. committed gives the wait that comes before retry_due, whose count lengthens the next
 * one.
 */
#include "main/recovery.h"

#include <algorithm>

#include "config/build_config.h"
#include "signin/navigation_policy.h"

namespace app {
namespace {

using platform::LoadFailure;
using platform::WebProcessEnd;

std::string_view without_trailing_dots(std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

// The match must end the address or be followed by a query or fragment, so a longer path that
// merely begins like the page is not taken for it.
bool starts_page(std::string_view uri, std::string_view page) {
  if (!uri.starts_with(page)) return false;
  return uri.size() == page.size() || uri[page.size()] == '?' || uri[page.size()] == '#';
}

bool is_error_page(std::string_view uri) { return starts_page(uri, config::ErrorPageUrl); }

// The added slash keeps out a longer host or port that merely begins with the origin's text.
bool is_own_page(std::string_view uri) {
  return uri.starts_with(std::string(config::LocalAssetOrigin) + "/");
}

// A page of the service that may be loaded again as it is: https on the
// service's domain, and not the one-time finish page.
bool is_service_page(const url::Url& address) {
  const auto host = address.host();
  return address.scheme() == "https" && host && signin::is_on_service_domain(*host) &&
         !signin::is_finish_path(address.path());
}

bool is_finish_page(const url::Url& address) {
  const auto host = address.host();
  return host && signin::is_on_service_domain(*host) && signin::is_finish_path(address.path());
}

const char* word_of(Trouble trouble) {
  switch (trouble) {
    case Trouble::Offline:
      return "offline";
    case Trouble::Unreachable:
      return "unreachable";
    case Trouble::NotSecure:
      return "not-secure";
    case Trouble::Crashed:
      return "crashed";
    case Trouble::SignInIncomplete:
      return "signin";
  }
  return "";
}

}  // namespace

std::string error_page_address(Trouble trouble) {
  return std::string(config::ErrorPageUrl) + "?what=" + word_of(trouble);
}

bool is_shell_command(const url::Url& address) {
  const auto host = address.host();
  return host && without_trailing_dots(*host) == config::ShellCommandHost;
}

std::string Recovery::show(Trouble trouble, std::string retry, bool wait_for_network) {
  retry_ = std::move(retry);
  waits_for_network_ = wait_for_network;
  return error_page_address(trouble);
}

std::optional<std::string> Recovery::load_failed(std::string_view uri, LoadFailure why) {
  if (why == LoadFailure::Other || is_own_page(uri)) return std::nullopt;
  auto address = url::parse(uri);
  // Tested before the address, so that even a service page leads back to the chart here, with no
  // retry of the failed address and no wait for the network.
  if (why == LoadFailure::Tls) return show(Trouble::NotSecure, chart(), false);
  if (address && is_finish_page(*address)) return show(Trouble::SignInIncomplete, chart(), false);
  if (address && is_service_page(*address))
    return show(Trouble::Offline, std::string(address->href()), true);
  return show(Trouble::Unreachable, chart(), false);
}

std::optional<Reload> Recovery::web_process_ended(std::string_view shown, WebProcessEnd why,
                                                  Clock::time_point now) {
  std::string again;
  if (is_own_page(shown)) {
    again = std::string(shown);
  } else if (auto address = url::parse(shown); address && is_service_page(*address)) {
    again = std::string(address->href());
  } else {
    again = chart();  // nothing shown yet, another site, or the used finish page
  }
  // Returns before the list of crashes is touched, so an end the shell brought about never counts
  // towards the error page.
  if (why == WebProcessEnd::EndedByShell) return Reload{again};

  while (!crashes_.empty() && now - crashes_.front() >= times_->crash_span) crashes_.pop_front();
  // Worked out before this end is added: afterwards back() would be `now` itself, and every end
  // would seem to follow another at once.
  const bool in_a_row = !crashes_.empty() && now - crashes_.back() < times_->crash_loop_window;
  crashes_.push_back(now);
  const auto& reloads = times_->crash_reloads;
  if (crashes_.size() > reloads.size() + 1) crashes_.pop_front();
  // With the release times, ends at 0, 60, 120 and 180 s give reloads after 0, 2 and 10 s, and the
  // fourth, with no delay left, gives the error page. The push above keeps the size at least 1, so
  // the index cannot wrap.
  if (!in_a_row && crashes_.size() <= reloads.size())
    return Reload{std::move(again), reloads[crashes_.size() - 1]};
  // The error page itself ending in a row: leave it, rather than loop.
  if (starts_page(shown, error_page_address(Trouble::Crashed))) return std::nullopt;
  if (is_error_page(shown)) return Reload{error_page_address(Trouble::Crashed)};  // retry_ stays
  return Reload{show(Trouble::Crashed, std::move(again), false)};
}

std::optional<std::string> Recovery::network_back(std::string_view shown) {
  if (!waits_for_network_ || !is_error_page(shown)) return std::nullopt;
  // Once per change: a retry that fails again waits for the next one. A
  // network of another kind starts the waits between retries over.
  waits_for_network_ = false;
  retries_ = 0;
  return retry_.empty() ? chart() : retry_;
}

std::optional<std::chrono::milliseconds> Recovery::committed(std::string_view uri) {
  if (!is_error_page(uri)) {
    retries_ = 0;
    return std::nullopt;
  }
  const auto& waits = times_->offline_retries;
  if (!waits_for_network_ || !times_->retries_by_itself) return std::nullopt;
  // Clamped so that the last wait repeats: with the release times, no retries yet gives 1 s, one
  // gives 5 s, and four or more give 5 min.
  return waits[std::min(retries_, waits.size() - 1)];
}

std::optional<std::string> Recovery::retry_due(std::string_view shown) {
  if (!waits_for_network_ || !is_error_page(shown)) return std::nullopt;
  // Counted when the retry starts, so that if it fails, the error page's next commit gets the
  // longer wait.
  ++retries_;
  return retry_.empty() ? chart() : retry_;
}

std::optional<std::string> Recovery::command(std::string_view path, std::string_view shown) {
  if (!is_error_page(shown)) return std::nullopt;
  if (path == "/retry") return retry_.empty() ? chart() : retry_;
  if (path == "/chart") {
    // Ends the wait, or the network's return could load the failed page over the chart just asked
    // for; "/retry" leaves it as it is.
    waits_for_network_ = false;
    return chart();
  }
  return std::nullopt;
}

}  // namespace app
