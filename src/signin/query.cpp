#include "signin/query.h"

#include "url/form_urlencoded.h"

namespace signin {

std::optional<std::string> single_query_value(const url::Url& address, std::string_view name) {
  std::optional<std::string> found;
  for (auto& [pair_name, value] : url::form_urlencoded_parse(address.query().value_or(""))) {
    if (pair_name != name) continue;
    if (found) return std::nullopt;
    found = std::move(value);
  }
  return found;
}

}  // namespace signin
