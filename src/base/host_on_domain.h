// Whether a host belongs to a domain: the one rule every part of the shell
// that asks "is this the service's?" reads, so no two of them can disagree.
#pragma once

#include <string_view>

namespace base {

// `host` is `domain` or a subdomain of it, compared without regard to ASCII
// case and without trailing dots on either ("host." names the same machine
// as "host"). An empty domain holds no host.
bool host_on_domain(std::string_view host, std::string_view domain);

}  // namespace base
