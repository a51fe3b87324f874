/*
 * Parses the constant address afresh on each call and moves the result out, so each caller owns
 * its copy.
 */
#include "main/chart_url.h"

#include <string>

#include "base/fatal.h"
#include "config/build_config.h"

namespace app {

url::Url chart_url() {
  auto parsed = url::parse(config::ChartUrl);
  if (!parsed)
    base::fatal("chart address", "not a valid absolute address: " + std::string(config::ChartUrl));
  return std::move(*parsed);
}

}  // namespace app
