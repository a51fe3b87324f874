// The payload of a deep-link event: the JSON text of an array of URL strings.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace signin {

// Far above any real event (the system delivers one link at a time); they
// keep a forged payload from costing more than a moment.
inline constexpr std::size_t MaxDeepLinkPayloadBytes = 1 << 20;
inline constexpr std::size_t MaxDeepLinks = 256;

// A JSON array whose every element is a string that parses as an absolute
// URL, with only JSON white space around it. Anything else, or a payload
// over the limits above, gives nothing: the event is dropped whole.
std::optional<std::vector<url::Url>> decode_deep_link_payload(std::string_view json);

}  // namespace signin
