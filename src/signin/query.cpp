/*
 * Picks one parameter out of an address by collecting its matches; an absent query counts as
 * empty.
 */
#include "signin/query.h"

#include "url/form_urlencoded.h"

namespace signin {

std::optional<std::string> single_query_value(const url::Url& address, std::string_view name) {
  std::vector<std::string> values = url::form_urlencoded_find(address.query().value_or(""), name);
  if (values.size() != 1) return std::nullopt;
  return std::move(values.front());
}

}  // namespace signin
