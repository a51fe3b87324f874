// The chart page's address, parsed from its build-time text.
#pragma once

#include "url/url.h"

namespace app {

// A ChartUrl that is not an absolute address is a fault of the build:
// fatal "chart address".
url::Url chart_url();

}  // namespace app
