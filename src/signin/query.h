#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace signin {

// The decoded value of the query parameter `name` when it occurs exactly once
// (the query read as application/x-www-form-urlencoded); nothing when it is
// missing or repeated, even with equal values.
std::optional<std::string> single_query_value(const url::Url& address, std::string_view name);

}  // namespace signin
