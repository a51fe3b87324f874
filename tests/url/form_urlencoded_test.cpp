#include "url/form_urlencoded.h"

#include <string>

#include "url/percent_encoding.h"
#include "url/utf8.h"
#include "wpt_data.h"

namespace {

// What form_urlencoded_find must give: the values that reading the whole
// input gives for `name`.
std::vector<std::string> values_named(const std::vector<url::NameValue>& pairs,
                                      std::string_view name) {
  // Keeps input order and repeats: for "a=1&b=2&a=3" the name "a" gives 1 and 3. An absent name
  // gives an empty list.
  std::vector<std::string> values;
  for (const auto& [n, v] : pairs)
    if (n == name) values.push_back(v);
  return values;
}

TEST(FormUrlencoded, ParserData) {
  LOAD_WPT_DATA(data, "urlencoded-parser-data.json");
  int passed = 0;
  int total = 0;
  for (const auto& test : data) {
    // Entries that are not objects carry no case, so they are skipped before the total is counted.
    if (!test.is_object()) continue;
    ++total;
    const auto input = test.at("input").get<std::string>();
    const url_test::ExactCopy copy(input);
    std::vector<url::NameValue> expected;
    for (const auto& pair : test.at("output")) expected.emplace_back(pair.at(0), pair.at(1));
    const auto actual = url::form_urlencoded_parse(copy.view());
    EXPECT_EQ(actual, expected) << "input: " << input;
    // Lookup is held against the expected pairs rather than the parsed ones, so a parser error
    // cannot hide a matching error in lookup.
    for (const auto& pair : expected)
      EXPECT_EQ(url::form_urlencoded_find(copy.view(), pair.first),
                values_named(expected, pair.first))
          << "input: " << input << " name: " << pair.first;
    // Counts parsing only; a failed lookup fails the test without lowering this number.
    passed += actual == expected ? 1 : 0;
  }
  std::printf("urlencoded-parser-data.json: %d of %d cases pass\n", passed, total);
}

// Checked on the names and values that need decoding, and on names that
// are absent.
TEST(FormUrlencoded, FindGivesTheValuesOfTheNameAsParsingDoes) {
  static const std::string_view inputs[] = {
      "a=1&b=2&a=3", "%61=x",        "a+b=c+d",       "a%20b=%ZZ%4",
      "=x&a",        "&&a=%C3%28&&", "%C3%A9=%C3%A9", "a=b=c",
  };
  static const std::string_view names[] = {"a", "b", "a b", "", "\xC3\xA9", "\xEF\xBF\xBD("};
  for (const std::string_view input : inputs) {
    const url_test::ExactCopy copy(input);
    const auto pairs = url::form_urlencoded_parse(copy.view());
    for (const std::string_view name : names)
      EXPECT_EQ(url::form_urlencoded_find(copy.view(), name), values_named(pairs, name))
          << input << " / " << name;
  }
}

TEST(FormUrlencoded, DecodingBytes) {
  struct Case {
    std::string_view input;
    std::string_view percent_decoded;
    std::string_view lossy;  // utf8_decode_lossy of the decoded bytes
  };
  // An escape without two hex digits stays as written, as "%4" and "%zz" show. Valid escapes
  // become raw bytes even where those are not UTF-8: "%FF" gives one byte FF, which only the
  // second step turns into U+FFFD.
  static const Case cases[] = {
      {"a%2Fb%2f", "a/b/", "a/b/"},
      {"%", "%", "%"},
      {"%4", "%4", "%4"},
      {"%zz%4g", "%zz%4g", "%zz%4g"},
      {"%C3%A9", "\xC3\xA9", "\xC3\xA9"},
      {"%FF", "\xFF", "\xEF\xBF\xBD"},
      // A truncated sequence is one U+FFFD, and the byte that cut it short stays.
      {"%E2%82a",
       "\xE2\x82"
       "a",
       "\xEF\xBF\xBD"
       "a"},
      // Surrogates and overlong forms are refused byte by byte.
      {"%ED%A0%80", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%C0%AF", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%F4%90%80%80", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    const url_test::ExactCopy copy(c.input);
    const std::string decoded = url::percent_decode(copy.view());
    EXPECT_EQ(decoded, c.percent_decoded) << c.input;
    // The second step takes the actual output of the first, so a percent-decoding error can make
    // both expectations fail.
    const url_test::ExactCopy bytes(decoded);
    EXPECT_EQ(url::utf8_decode_lossy(bytes.view()), c.lossy) << c.input;
  }
}

}  // namespace
