// A URL record and parser following the WHATWG URL Standard
// (https://url.spec.whatwg.org/), with the standard's names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// A parsed URL. The components are views into the one serialized buffer
// (`href()`), as the standard's serializer would produce it.
class Url {
 public:
  // The serialized URL (the standard's "URL serializer", fragment included).
  std::string_view href() const;

  std::string_view scheme() const;    // without the trailing ":"
  std::string_view username() const;  // percent-encoded, as serialized
  std::string_view password() const;
  // The serialized host; nullopt for a null host, "" for the empty host.
  std::optional<std::string_view> host() const;
  std::optional<std::uint16_t> port() const;  // nullopt when null or default
  // The serialized path: "/a/b" for a list path, the opaque path itself otherwise.
  std::string_view path() const;
  std::optional<std::string_view> query() const;     // without the leading "?"
  std::optional<std::string_view> fragment() const;  // without the leading "#"

  bool has_opaque_path() const;
  bool is_special() const;

  bool operator==(const Url& other) const { return href() == other.href(); }
};

// The basic URL parser without state override: nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace url
