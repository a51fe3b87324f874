// UTS #46 mappings that changed after Unicode 15.0, the version of the
// IDNA data in the ICU that Debian 12 ships. Applied before ICU's own
// mapping, so that those domains come out as a current browser has them.
#pragma once

#include <string>
#include <string_view>

namespace url {

// `domain` is valid UTF-8. Returns false (and leaves `out` alone) when
// nothing in it changed mapping.
bool apply_newer_idna_mappings(std::string_view domain, std::string& out);

}  // namespace url
