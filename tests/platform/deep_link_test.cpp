/*
 * Checks the two steps from launch arguments to deep links: links_in picks the arguments that
 * carry a wanted scheme, and payload_of writes them as JSON text.
 */
#include <gtest/gtest.h>

#include "platform/app/facilities.h"

namespace {

using platform::DeepLinkFacility;

TEST(DeepLink, PicksLinksOfTheSchemesInArgumentOrderSkippingTheProgram) {
  // This would match as a link, but the first argument is the program and is skipped.
  const std::vector<std::string> args{"plotvane:auth",
                                      "--x",
                                      "plotvane://auth?code=a&state=b",
                                      "https://plotvane.com",
                                      "PlotVane://second",
                                      "plotvane-asset://localhost/",
                                      "plotvane",
                                      "/tmp/plotvane:x",
                                      "plotvane:"};
  EXPECT_EQ(DeepLinkFacility::links_in(args, {"plotvane"}),
            (std::vector<std::string>{"plotvane://auth?code=a&state=b", "PlotVane://second",
                                      "plotvane:"}));
  EXPECT_TRUE(DeepLinkFacility::links_in(args, {}).empty());
}

TEST(DeepLink, PayloadIsAJsonArrayOfTheLinks) {
  EXPECT_EQ(DeepLinkFacility::payload_of({}), "[]");
  EXPECT_EQ(DeepLinkFacility::payload_of({"plotvane://a?x=\"1\"", "plotvane://b"}),
            R"(["plotvane://a?x=\"1\"","plotvane://b"])");
  // Arguments need not be UTF-8; the payload still is.
  EXPECT_EQ(DeepLinkFacility::payload_of({"plotvane://\xff"}), "[\"plotvane://\xEF\xBF\xBD\"]");
}

}  // namespace
