// Host parsing against toascii.json and IdnaTestV2.json, through the URL
// parser the way a page would reach it: "https://" + input + "/x".
#include <set>
#include <string>

#include "wpt_data.h"

namespace {

// Cases the parser is known to get wrong, each with its reason.
const std::set<std::string>& known_idna_gaps() {
  // Unicode 17.0 added CJK Unified Ideographs Extension J (U+323B0..U+3347F);
  // ICU 72 knows Unicode 15.0 and refuses them as unassigned.
  static const std::set<std::string> gaps = {
      "\U00032931"
      "20.\u97F3.\uA866"
      "1.",
      "\U00032B9A"
      "9\uA369\u17D3.ss",
      "\U00032B9A"
      "9\uA369\u17D3.SS",
  };
  return gaps;
}

struct Tally {
  int passed = 0;
  int total = 0;
  int known = 0;
};

void check_hosts(const nlohmann::json& data, Tally& tally) {
  for (const auto& test : data) {
    if (!test.is_object()) continue;
    const auto input = test.at("input").get<std::string>();
    if (input.empty()) continue;  // "https:///x" has the host "x": not a test of the empty host
    ++tally.total;
    const auto parsed = url_test::parse_exact("https://" + input + "/x");
    const bool ok = test.at("output").is_null()
                        ? !parsed
                        : parsed && parsed->host() == test.at("output").get<std::string>() &&
                              parsed->path() == "/x";
    if (known_idna_gaps().contains(input)) {
      EXPECT_FALSE(ok) << "now passes, drop it from the known gaps: " << input;
      ++tally.known;
      continue;
    }
    if (test.at("output").is_null()) {
      EXPECT_FALSE(parsed) << input << " parsed as " << parsed->href();
    } else {
      EXPECT_TRUE(ok) << input << " -> " << (parsed ? std::string(parsed->href()) : "failure")
                      << ", expected host " << test.at("output").get<std::string>();
    }
    tally.passed += ok ? 1 : 0;
  }
}

TEST(HostConformance, ToAscii) {
  LOAD_WPT_DATA(data, "toascii.json");
  Tally tally;
  check_hosts(data, tally);
  std::printf("toascii.json: %d of %d cases pass\n", tally.passed, tally.total);
}

TEST(HostConformance, IdnaTestV2) {
  LOAD_WPT_DATA(data, "IdnaTestV2.json");
  Tally tally;
  check_hosts(data, tally);
  std::printf("IdnaTestV2.json: %d of %d cases pass (%d known gaps)\n", tally.passed, tally.total,
              tally.known);
}

}  // namespace
