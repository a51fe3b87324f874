// Parse, serialize, parse again: the serialization must be a fixed point,
// and every component must be the slice of it that the serializer wrote.
// Input: the URL, optionally followed by a NUL byte and a base URL.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string rebuild(const url::Url& u) {
  std::string out(u.scheme());
  out += ':';
  if (u.host()) {
    out += "//";
    if (!u.username().empty() || !u.password().empty()) {
      out += u.username();
      if (!u.password().empty()) out += ':' + std::string(u.password());
      out += '@';
    }
    out += *u.host();
    if (u.port()) out += ':' + std::to_string(*u.port());
  } else if (!u.has_opaque_path() && u.path().substr(0, 2) == "//") {
    out += "/.";
  }
  out += u.path();
  if (u.query()) out += '?' + std::string(*u.query());
  if (u.fragment()) out += '#' + std::string(*u.fragment());
  return out;
}

void check_url(const url::Url& u) {
  for (char c : u.href())
    check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
  check(rebuild(u) == u.href());
  const auto again = url::parse(u.href());
  check(again.has_value());
  check(again->href() == u.href());
  check(rebuild(*again) == u.href());
  check(again->has_opaque_path() == u.has_opaque_path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view input = all.substr(0, nul);
  std::optional<url::Url> base;
  if (nul != std::string_view::npos) {
    base = url::parse(all.substr(nul + 1));
    if (base) check_url(*base);
  }
  const auto parsed = url::parse(input, base ? &*base : nullptr);
  if (parsed) check_url(*parsed);
  return 0;
}
