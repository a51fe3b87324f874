// Tokens, the S256 challenge and the single query value.
#include "signin/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "signin/query.h"
#include "test_support.h"

namespace signin {
namespace {

bool is_base64url(std::string_view text) {
  // Padding with "=" is not accepted. An empty text passes, so callers check the length
  // separately.
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// A known verifier and challenge pair pins the whole computation: SHA-256 over the verifier's
// ASCII characters, then base64url without padding.
TEST(PkceChallenge, Rfc7636AppendixB) {
  EXPECT_EQ(pkce_s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(RandomToken, Has43Base64UrlCharacters) {
  for (int i = 0; i < 3; ++i) {
    const auto token = random_token();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 43u);
    EXPECT_TRUE(is_base64url(*token)) << *token;
  }
  // Comparing the optionals also catches a failing source, since two empty results would be equal.
  EXPECT_NE(random_token(), random_token());
}

TEST(RandomToken, NoneWhenTheSourceFails) {
  auto test = std::make_shared<testing::TestClocksAndRandom>();
  // Call 0 is the first draw, so the source never succeeds here and no token may come back.
  test->fail_random_from_call = 0;
  EXPECT_FALSE(random_token(testing::clocks_and_random_for(test)));
}

TEST(SingleQueryValue, DecodedValueOnlyWhenThePairIsUnique) {
  struct Case {
    std::string_view address;
    std::optional<std::string> value;
  };
  // An empty string and nullopt mean different things here: "code=" and a bare "code" are present
  // with an empty value, while an absent or repeated name gives no value. Names are compared after
  // decoding and with case, so "co%64e" counts as a repeat of "code" but "Code" does not match.
  static const Case cases[] = {
      {"plotvane://auth?code=abc", "abc"},
      {"plotvane://auth?x=1&code=abc&y=2", "abc"},
      {"plotvane://auth?code=a%2Bb+c", "a+b c"},  // percent-decoding and "+" as space
      {"plotvane://auth?co%64e=abc", "abc"},      // the name is decoded too
      {"plotvane://auth?code=", ""},
      {"plotvane://auth?code", ""},
      {"plotvane://auth?code=abc&code=abc", std::nullopt},  // repeated, even with equal values
      {"plotvane://auth?code=abc&co%64e=xyz", std::nullopt},
      {"plotvane://auth?Code=abc", std::nullopt},
      {"plotvane://auth", std::nullopt},
      {"plotvane://auth#code=abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(single_query_value(testing::parse_url(c.address), "code"), c.value) << c.address;
  }
}

}  // namespace
}  // namespace signin
