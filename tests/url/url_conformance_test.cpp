// Walks urltestdata.json: every case is parsed (against its base where it
// has one) and every component is compared with the expected getters.
#include <map>
#include <string>

#include "wpt_data.h"

namespace {

// The JavaScript getters the data is written in, computed from a Url.
std::map<std::string, std::string> getters(const url::Url& u) {
  const auto port = u.port() ? std::to_string(*u.port()) : std::string();
  const std::string hostname(u.host().value_or(""));
  const auto query = u.query().value_or("");
  const auto fragment = u.fragment().value_or("");
  return {
      {"href", std::string(u.href())},
      {"protocol", std::string(u.scheme()) + ":"},
      {"username", std::string(u.username())},
      {"password", std::string(u.password())},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", std::string(u.path())},
      {"search", query.empty() ? "" : "?" + std::string(query)},
      {"hash", fragment.empty() ? "" : "#" + std::string(fragment)},
  };
}

TEST(UrlConformance, UrlTestData) {
  LOAD_WPT_DATA(data, "urltestdata.json");
  int passed = 0;
  int total = 0;
  for (const auto& test : data) {
    if (!test.is_object()) continue;  // comment strings
    ++total;
    const auto input = test.at("input").get<std::string>();
    std::optional<url::Url> base;
    if (!test.at("base").is_null()) {
      base = url_test::parse_exact(test.at("base").get<std::string>());
      ASSERT_TRUE(base) << "base of " << input;
    }
    const auto parsed = url_test::parse_exact(input, base ? &*base : nullptr);
    SCOPED_TRACE("input: " + input + (base ? " base: " + std::string(base->href()) : ""));
    if (test.value("failure", false)) {
      EXPECT_FALSE(parsed) << "parsed as " << parsed->href();
      passed += parsed ? 0 : 1;
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << "failed to parse";
      continue;
    }
    bool ok = true;
    for (const auto& [name, value] : getters(*parsed)) {
      if (!test.contains(name)) continue;
      EXPECT_EQ(value, test.at(name).get<std::string>()) << name;
      ok = ok && value == test.at(name).get<std::string>();
    }
    // The serialization parses back to itself.
    const auto again = url_test::parse_exact(parsed->href());
    EXPECT_TRUE(again && again->href() == parsed->href()) << "re-parse of " << parsed->href();
    passed += ok ? 1 : 0;
  }
  RecordProperty("passed", passed);
  std::printf("urltestdata.json: %d of %d cases pass\n", passed, total);
}

}  // namespace
