/*
 * Runs one table of host and domain pairs through base::host_on_domain and checks the answer for
 * each; a failure names the pair.
 */
#include "base/host_on_domain.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(HostOnDomain, TheDomainAndItsSubdomainsWhateverTheirCaseAndTrailingDots) {
  struct Case {
    std::string_view host;
    std::string_view domain;
    bool on;
  };
  // "evilplotvane.com" ends with the domain's text but has no dot before it, so a plain suffix
  // comparison would wrongly accept it. An empty domain, or one made only of dots, matches no
  // host, not even an empty one.
  static const Case cases[] = {
      {"plotvane.com", "plotvane.com", true},
      {"data.plotvane.com", "plotvane.com", true},
      {"a.b.plotvane.com", "plotvane.com", true},
      {"plotvane.com.", "plotvane.com", true},
      {"www.plotvane.com...", "plotvane.com", true},
      {"plotvane.com", "plotvane.com.", true},
      {"PLOTVANE.Com", "plotvane.com", true},
      {"data.plotvane.com", "PlotVane.COM", true},
      {"evilplotvane.com", "plotvane.com", false},
      {"plotvane.com.evil.example", "plotvane.com", false},
      {"plotvane.co", "plotvane.com", false},
      {"lotvane.com", "plotvane.com", false},
      {"com", "plotvane.com", false},
      {"", "plotvane.com", false},
      {".", "plotvane.com", false},
      {"plotvane.com", "", false},
      {"", "", false},
      {"...", ".", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::host_on_domain(c.host, c.domain), c.on) << c.host << " on " << c.domain;
}

}  // namespace
