/*
 * Tests decode_deep_link_payload, which turns JSON text into a list of parsed URLs or gives
 * nothing at all. Accepted payloads are compared through hrefs(), so the tests see addresses as
 * the URL parser writes them. The rest covers payloads that must fail as a whole and the limit on
 * the number of links.
 */
#include "signin/deep_link_payload.h"

#include <gtest/gtest.h>

namespace signin {
namespace {

std::vector<std::string> hrefs(const std::vector<url::Url>& urls) {
  std::vector<std::string> out;
  out.reserve(urls.size());
  for (const auto& u : urls) out.emplace_back(u.href());
  return out;
}

TEST(DecodeDeepLinkPayload, AcceptsArraysOfAbsoluteUrls) {
  struct Case {
    std::string_view json;
    std::vector<std::string> hrefs;
  };
  static const Case cases[] = {
      {"[]", {}},
      {" \t\r\n[ ]\n\t\r ", {}},
      {R"(["plotvane://auth?code=a&state=b"])", {"plotvane://auth?code=a&state=b"}},
      {R"(["plotvane://auth?x", "HTTPS://Example.TEST/a/../b"])",
       {"plotvane://auth?x", "https://example.test/b"}},
      {R"(["plotvane://auth?code=\u0041"])", {"plotvane://auth?code=A"}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_deep_link_payload(c.json);
    // Stops here on a rejected payload, because the next line dereferences the result.
    ASSERT_TRUE(decoded) << c.json;
    EXPECT_EQ(hrefs(*decoded), c.hrefs) << c.json;
  }
}

TEST(DecodeDeepLinkPayload, RejectsEverythingElseWhole) {
  // The last two rows test size: 100000 nested arrays must be refused without exhausting the
  // stack, and one address carries 2 << 20 = 2097152 letters.
  static const std::string cases[] = {
      "",
      " ",
      "[",
      "]",
      "null",
      "{}",
      R"("plotvane://auth")",
      R"(["plotvane://auth", "not a url"])",  // one invalid string rejects the valid one
      R"(["not a url", "plotvane://auth"])",
      R"(["/relative/path"])",
      R"(["plotvane://auth"] x)",
      R"(["plotvane://auth"][])",
      R"(["plotvane://auth"],)",
      "[\"plotvane://auth\"]\f",  // form feed is no JSON white space
      "\xEF\xBB\xBF[]",           // nor is a byte order mark
      R"(["plotvane://auth",])",
      R"([,"plotvane://auth"])",
      R"([1])",
      R"([null])",
      R"([true])",
      R"([{"url": "plotvane://auth"}])",
      R"([["plotvane://auth"]])",
      R"(['plotvane://auth'])",
      "[\"plotvane://auth\xC3\x28\"]",  // invalid UTF-8 inside the string
      "[\"plotvane://a\x01uth\"]",      // an unescaped control character
      std::string(100000, '[') + std::string(100000, ']'),
      "[\"https://example.test/" + std::string(2 << 20, 'a') + "\"]",
  };
  for (const auto& json : cases) {
    // Only the first 60 bytes are printed, since a row can be megabytes long.
    EXPECT_FALSE(decode_deep_link_payload(json)) << json.substr(0, 60);
  }
}

TEST(DecodeDeepLinkPayload, BoundsTheNumberOfLinks) {
  std::string json = "[";
  // Each entry ends in a comma, and the last comma is then overwritten by the closing bracket.
  // This needs MaxDeepLinks to be at least 1, or the opening bracket would be overwritten.
  for (std::size_t i = 0; i < MaxDeepLinks; ++i) json += "\"plotvane://auth\",";
  json.back() = ']';
  const auto at_limit = decode_deep_link_payload(json);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), MaxDeepLinks);
  // Reopens the array and adds one entry, so the refused payload differs from the accepted one by
  // a single link.
  json.back() = ',';
  json += "\"plotvane://auth\"]";
  EXPECT_FALSE(decode_deep_link_payload(json));
}

}  // namespace
}  // namespace signin
