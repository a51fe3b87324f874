/*
 * Maps facility specs to their kinds and carries links in both directions. Links found among a
 * launch's arguments reach the listeners as one JSON payload, while addresses to open are posted
 * to the main thread and launched there asynchronously. Finding links and building the payload
 * touch no shared state; the listener list is used under its mutex.
 */
#include "platform/app/facilities.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"

namespace platform {

FacilityKind kind_of(const FacilitySpec& facility) {
  // One overload per alternative: a new one in the variant fails to compile until it has a kind
  // here.
  struct {
    FacilityKind operator()(const SingleInstance&) const { return FacilityKind::SingleInstance; }
    FacilityKind operator()(const DeepLink&) const { return FacilityKind::DeepLink; }
    FacilityKind operator()(const LinkOpener&) const { return FacilityKind::LinkOpener; }
  } visit;
  return std::visit(visit, facility);
}

void DeepLinkFacility::listen(Listener listener) {
  const std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

std::vector<std::string> DeepLinkFacility::links_in(const std::vector<std::string>& args,
                                                    const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const GUniquePtr<char> scheme(g_uri_parse_scheme(args[i].c_str()));
    // Plain arguments such as "--verbose" or "/tmp/a" have no scheme.
    if (!scheme) continue;
    for (const auto& wanted : schemes) {
      // Schemes ignore case, so "PLOT:x" matches a configured "plot"; the break keeps a scheme
      // configured twice from adding the link twice.
      if (g_ascii_strcasecmp(scheme.get(), wanted.c_str()) == 0) {
        links.push_back(args[i]);
        break;
      }
    }
  }
  return links;
}

std::string DeepLinkFacility::payload_of(const std::vector<std::string>& links) {
  // Arguments need not be UTF-8; replace what is not rather than throw.
  return nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void DeepLinkFacility::announce(const std::vector<std::string>& links) {
  assert_main_thread();
  // Called from a copy, outside the lock, so a listener may itself call listen() or clear()
  // without deadlock; such changes count from the next delivery.
  std::vector<Listener> copies;
  {
    const std::lock_guard lock(mutex_);
    copies = listeners_;
  }
  const DeepLinkEvent event{payload_of(links)};
  for (const auto& listener : copies) listener(event);
}

void DeepLinkFacility::clear() {
  const std::lock_guard lock(mutex_);
  listeners_.clear();
}

void LinkOpenerFacility::open(std::string_view address) {
  // Both are copied, since the task may run after the caller's string is gone.
  post_to_main([address = std::string(address), renderer = renderer_] {
    GdkDisplay* display = gdk_display_get_default();
    RefPtr<GAppLaunchContext> context;
    if (display)
      context = adopt_ref(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    else if (!renderer.variables.empty())
      context = adopt_ref(g_app_launch_context_new());
    platform::keep_from_launched(renderer, context.get());
    g_app_info_launch_default_for_uri_async(
        address.c_str(), context.get(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
          GErrorOut error;
          g_app_info_launch_default_for_uri_finish(result, error.out());
        },
        nullptr);
  });
}

}  // namespace platform
