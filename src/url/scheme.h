// Special schemes and their default ports (WHATWG URL Standard, 4.1).
#pragma once

#include <optional>
#include <string_view>

namespace url {

struct SchemeInfo {
  bool special = false;
  std::optional<unsigned> default_port;
};

// `scheme` is already lower-cased.
constexpr SchemeInfo scheme_info(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return {true, 80};
  if (scheme == "https" || scheme == "wss") return {true, 443};
  if (scheme == "ftp") return {true, 21};
  if (scheme == "file") return {true, std::nullopt};
  return {};
}

}  // namespace url
