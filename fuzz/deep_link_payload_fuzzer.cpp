// The deep-link payload reader on arbitrary text. Whatever it accepts must
// come out the same when written back as JSON and read again.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "signin/deep_link_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto links = signin::decode_deep_link_payload(text);
  if (!links) return 0;

  nlohmann::json array = nlohmann::json::array();
  for (const auto& link : *links) array.push_back(std::string(link.href()));
  const auto again = signin::decode_deep_link_payload(array.dump());
  if (!again || again->size() != links->size()) std::abort();
  for (std::size_t i = 0; i < links->size(); ++i) {
    if ((*again)[i].href() != (*links)[i].href()) std::abort();
  }
  return 0;
}
