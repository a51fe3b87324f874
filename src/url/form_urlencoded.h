// application/x-www-form-urlencoded parsing (WHATWG URL Standard, section 5.1).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

using NameValue = std::pair<std::string, std::string>;

// Splits on "&", reads "+" as a space, percent-decodes names and values and
// replaces invalid UTF-8 with U+FFFD.
std::vector<NameValue> form_urlencoded_parse(std::string_view input);

// The values of the pairs whose decoded name is `name`, in order, read as
// form_urlencoded_parse reads them; the values of other pairs are not decoded.
std::vector<std::string> form_urlencoded_find(std::string_view input, std::string_view name);

}  // namespace url
