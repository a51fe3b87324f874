// A URL record and parser following the WHATWG URL Standard
// (https://url.spec.whatwg.org/), with the standard's names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

class Parser;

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

  // The serialization without the fragment ("exclude fragment" set).
  std::string_view href_without_fragment() const;

  bool operator==(const Url& other) const { return href() == other.href(); }

 private:
  friend class Parser;

  // Offsets into href_. A null query or fragment has its start at npos;
  // a null host leaves host_start_ == host_end_ == path_start_.
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;

  std::uint32_t path_end() const;

  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of the ":"
  std::uint32_t username_start_ = 0;
  std::uint32_t username_end_ = 0;
  std::uint32_t password_start_ = 0;
  std::uint32_t password_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::uint32_t query_start_ = npos;     // index of the "?"
  std::uint32_t fragment_start_ = npos;  // index of the "#"
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

// The basic URL parser without state override: nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The same, under the standard's name.
inline std::optional<Url> basic_parse(std::string_view input, const Url* base = nullptr) {
  return parse(input, base);
}

}  // namespace url
