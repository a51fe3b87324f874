/*
 * Checks base::parse_semver from both sides: texts that must parse are compared with a complete
 * expected value, and malformed ones must give no value.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseSemver, AcceptsValidVersions) {
  struct Case {
    std::string_view text;
    base::SemVer expected;
  };
  // In "1.0.0-x-y-z.--" only the first hyphen separates; the later ones belong to the pre-release
  // text.
  static const Case cases[] = {
      {"0.2.4", {0, 2, 4, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},  // build identifiers may have leading zeros
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    const auto parsed = base::parse_semver(c.text);
    // Stops the test here on an empty result, which the next line would otherwise dereference.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ParseSemver, RejectsInvalidVersions) {
  // "1.2.3-01" is refused for the leading zero in a numeric pre-release identifier, though
  // "1.0.0+001" above is accepted as build text.
  static const std::string_view cases[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1..3",
      "1.2.",
      "-1.2.3",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-01",
      "1.2.3-a..b",
      "1.2.3-a.",
      "1.2.3+a..b",
      "1.2.3+a+b",
      "1.2.3-a_b",
      "1.2.3-é",
      "+1.2.3",
      "1.2.-3",
      "18446744073709551616.0.0",  // one past the largest 64-bit number
      "1.2.99999999999999999999",
  };
  for (const std::string_view text : cases) EXPECT_FALSE(base::parse_semver(text)) << text;
}

}  // namespace
