// The form-urlencoded reader on arbitrary bytes: no crash, every name and
// value comes out as valid UTF-8, and looking a name up finds the values
// that reading the whole input gives for it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto pairs = url::form_urlencoded_parse(input);
  for (const auto& [name, value] : pairs) {
    if (!url::is_valid_utf8(name) || !url::is_valid_utf8(value)) std::abort();
  }
  if (!pairs.empty()) {
    const std::string& name = pairs.front().first;
    std::vector<std::string> expected;
    for (const auto& [n, v] : pairs)
      if (n == name) expected.push_back(v);
    if (url::form_urlencoded_find(input, name) != expected) std::abort();
  }
  const std::string decoded = url::percent_decode(input);
  if (decoded.size() > input.size()) std::abort();
  if (!url::is_valid_utf8(url::utf8_decode_lossy(decoded))) std::abort();
  return 0;
}
