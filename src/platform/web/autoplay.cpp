#include "platform/web/autoplay.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

std::string origin_of(const std::string& uri) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri.c_str());
  const GUniquePtr<char> text(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return text ? text.get() : "";
}

// In the page's world, before the frame's own scripts. The original play()
// stays in the guard's closure, out of the frame's reach; the frame may
// replace the guard's, which only it would call. A frame of the listed origins (the service's own,
// or an empty frame it made) is left as it is. What the engine would allow
// without a gesture stays allowed: a muted or silent element.
constexpr const char* GuardTemplate = R"((function () {
  'use strict';
  if (window.top === window || ORIGINS.indexOf(self.origin) >= 0) return;
  // Everything the guard calls is taken now: the frame's scripts may
  // replace what they find later (Function.prototype.call included).
  var apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor;
  var media = HTMLMediaElement.prototype, original = media.play, pause = media.pause;
  var muted = describe(media, 'muted').get, volume = describe(media, 'volume').get;
  var activation = navigator.userActivation;
  var active = activation ? describe(Object.getPrototypeOf(activation), 'isActive').get : null;
  function allowed(element) {
    return apply(muted, element, []) || apply(volume, element, []) === 0 ||
        (active !== null && apply(active, activation, []));
  }
  Object.defineProperty(media, 'play', {
    value: function play() {
      if (allowed(this)) return apply(original, this, []);
      return Promise.reject(new DOMException(
        'The request is not allowed by the user agent or the platform in the current context, ' +
        'possibly because the user denied permission.', 'NotAllowedError'));
    },
    writable: false, configurable: true, enumerable: true
  });
  // Elements of the document that start by their autoplay attribute.
  window.addEventListener('play', function (event) {
    var element = event.target;
    if (element instanceof HTMLMediaElement && !allowed(element)) apply(pause, element, []);
  }, true);
})();
)";

}  // namespace

bool is_of_origins(const std::string& uri, const std::vector<std::string>& origins) {
  const std::string origin = origin_of(uri);
  if (origin.empty() || origin == "null") return false;
  return std::ranges::any_of(
      origins, [&](const std::string& listed) { return origin_of(listed) == origin; });
}

void use_navigation(WebKitPolicyDecision* decision, const std::string& uri,
                    const std::vector<std::string>& origins) {
  if (!is_of_origins(uri, origins)) {
    webkit_policy_decision_use(decision);
    return;
  }
  auto policies = adopt_ref(webkit_website_policies_new_with_policies(
      "autoplay", WEBKIT_AUTOPLAY_ALLOW, static_cast<const char*>(nullptr)));
  webkit_policy_decision_use_with_policies(decision, policies.get());
}

std::string foreign_frame_sound_guard(const std::vector<std::string>& origins) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& origin : origins) list.push_back(origin_of(origin));
  std::string text = GuardTemplate;
  const std::string placeholder = "ORIGINS";
  text.replace(text.find(placeholder), placeholder.size(), list.dump());
  return text;
}

void guard_foreign_frames(WebKitUserContentManager* manager,
                          const std::vector<std::string>& origins) {
  WebKitUserScript* script = webkit_user_script_new(
      foreign_frame_sound_guard(origins).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace platform
