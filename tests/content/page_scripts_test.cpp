/*
 * Checks the script texts built into the shell against the configuration constants and the files
 * on disk. One table drives the tests that hold for every script, while the later tests look for
 * placeholders and addresses particular to one of them.
 */
#include "main/page_scripts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "config/build_config.h"
#include "page_text.h"

namespace {

using content_test::count;
using content_test::replace_all;

struct Script {
  const char* file;
  std::string_view text;
};

const Script scripts[] = {
    {"display_mode_override.js", app::DisplayModeOverride},
    {"back_to_chart_button.js", app::BackToChartButton},
    {"shell_marker.js", app::ShellMarkerTemplate},
};

// The host test of every script: the bare host or its "www." form, with the
// dots escaped so that they match only dots.
std::string host_test() {
  // A host "a.b.com" would give /^(?:www\.)?a\.b\.com$/, the anchors keeping out longer hosts that
  // merely contain it.
  return "/^(?:www\\.)?" + replace_all(std::string(config::ServiceHost), ".", "\\.") + "$/";
}

TEST(PageScripts, CarryTheEscapedHostAndNoPlaceholder) {
  // Matches names between at signs only, so the double-underscore placeholders that are still
  // present do not trip it.
  const std::regex placeholder("@[A-Z_]+@");
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.file);
    EXPECT_EQ(count(script.text, host_test()), 1u);
    EXPECT_FALSE(std::regex_search(script.text.begin(), script.text.end(), placeholder));
  }
}

TEST(PageScripts, HeaderHoldsTheFilledFilesThatAreLinted) {
  for (const auto& script : scripts) {
    // A file that cannot be opened reads as an empty string and so shows up as a mismatch.
    EXPECT_EQ(script.text,
              content_test::read_file(std::string(PLOTVANE_PAGE_SCRIPTS_DIR) + "/" + script.file))
        << script.file;
  }
}

TEST(PageScripts, OnlyTheMarkerHasThePlatformPlaceholderOnce) {
  EXPECT_EQ(count(app::ShellMarkerTemplate, "__PLATFORM__"), 1u);
  // Together with the count of one, this proves that the sole occurrence is the value of the
  // platform key.
  EXPECT_NE(app::ShellMarkerTemplate.find("platform: '__PLATFORM__'"), std::string_view::npos);
  EXPECT_EQ(count(app::DisplayModeOverride, "__PLATFORM__"), 0u);
  EXPECT_EQ(count(app::BackToChartButton, "__PLATFORM__"), 0u);
}

TEST(PageScripts, ButtonKnowsTheChartAndTheLocalPages) {
  const std::string_view text = app::BackToChartButton;
  // Its label, put in by the shell in the user's language.
  EXPECT_EQ(count(text, "'__BACK_TO_CHART__'"), 1u);
  // The quotes are part of the search, so a longer address that starts with this one is not
  // counted.
  EXPECT_EQ(count(text, "'" + std::string(config::ChartUrl) + "'"), 1u);
  EXPECT_EQ(count(text, "'" + std::string(config::LocalAssetScheme) + ":'"), 1u);
  EXPECT_EQ(count(text, "'localhost'"), 1u);
  // Searched without quotes, so the alias may not appear even inside a longer string.
  EXPECT_EQ(count(text, std::string(config::LocalAssetHostAlias)), 0u);
}

}  // namespace
