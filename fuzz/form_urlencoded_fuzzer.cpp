// The form-urlencoded reader on arbitrary bytes: no crash, and every name
// and value comes out as valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const auto& [name, value] : url::form_urlencoded_parse(input)) {
    if (!url::is_valid_utf8(name) || !url::is_valid_utf8(value)) std::abort();
  }
  const std::string decoded = url::percent_decode(input);
  if (decoded.size() > input.size()) std::abort();
  if (!url::is_valid_utf8(url::utf8_decode_lossy(decoded))) std::abort();
  return 0;
}
