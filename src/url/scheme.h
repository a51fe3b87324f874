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
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return {true, 80};
      break;
    case 3:
      if (scheme == "wss") return {true, 443};
      if (scheme == "ftp") return {true, 21};
      break;
    case 4:
      if (scheme == "http") return {true, 80};
      if (scheme == "file") return {true, std::nullopt};
      break;
    case 5:
      if (scheme == "https") return {true, 443};
      break;
    default:
      break;
  }
  return {};
}

}  // namespace url
