// The standard's "domain to ASCII" with beStrict false.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// `domain` is valid UTF-8. All-ASCII input is only lower-cased; anything
// else goes through UTS #46 ToASCII (CheckHyphens=false, CheckBidi=true,
// CheckJoiners=true, UseSTD3ASCIIRules=false, Transitional_Processing=false,
// VerifyDnsLength=false). The forbidden-code-point check is the caller's.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace url
