/*
 * Checks the waiting page as a user with no catalogue would get it. Before each test the fixture
 * decompresses the embedded page and puts it into English, and the tests then search that text for
 * exact pieces of markup, style and script. Nothing is rendered or run, so even a change of
 * spacing inside an expected piece fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/build_config.h"
#include "config/embedded_pages.h"
#include "page_text.h"

namespace {

using content_test::count;

class WaitingPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing page makes at() throw. The temporary table lives until this statement ends, so it
    // outlasts the decompression that reads from it.
    auto text = content_test::decompress(config::make_embedded_pages().at("/waiting.html").brotli);
    // A fatal failure in SetUp keeps the test body from running, so no test searches a page that
    // was not decoded.
    ASSERT_TRUE(text);
    page = content_test::in_english(*text);
  }
  // Gives the absolute address of a shell command; the path must bring its own leading slash.
  std::string link(std::string_view path) const {
    return "https://" + std::string(config::ShellCommandHost) + std::string(path);
  }
  std::string page;
};

TEST_F(WaitingPage, HeadDeclaresLanguageCharsetViewportTitle) {
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix check.
  EXPECT_EQ(page.rfind("<!doctype html>\n<html lang=\"en\" dir=\"ltr\">", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(page.find("<title>Continue in your browser</title>"), std::string::npos);
  EXPECT_EQ(count(page, "<style>"), 1u);
}

TEST_F(WaitingPage, MainHoldsItsPartsInOrder) {
  const std::string parts[] = {
      "<main>",
      "<h1>Continue in your browser</h1>",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one paragraph, split to fit
      "<p id=\"note\" aria-live=\"polite\">Sign in there, then press \u201COpen Plotvane\u201D. "
      "This window signs in by "
      "itself.</p>",
      R"(<a class="main" id="again" href=")" + link("/reopen") + R"(">Open the browser again</a>)",
      R"(<a href=")" + link("/here") + R"(">Sign in here instead</a>)",
      "<small>With your password or a passkey. Google sign-in needs the browser.</small>",
      R"(<a class="plain" href=")" + link("/cancel") + R"(">Cancel</a>)",
      "</main>",
  };
  std::size_t at = 0;
  for (const auto& part : parts) {
    // The search resumes where the previous part ended, so a part that stands earlier in the page
    // is not found and the order is proved.
    auto found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part;
    // Counts over the whole page, since a second copy before the current position would escape the
    // ordered search.
    EXPECT_EQ(count(page, part), 1u) << part;
    at = found + part.size();
  }
  // The parts above already hold three links, so this leaves room for no other.
  EXPECT_EQ(count(page, "<a "), 3u);
}

TEST_F(WaitingPage, LoadsNothingAndOpensNoWindow) {
  // The only addresses are the three command links.
  EXPECT_EQ(count(page, "https://"), 3u);
  // As both counts are 3, every https address on the page is on the command host. The closing
  // slash rejects a longer host that only begins with its name.
  EXPECT_EQ(count(page, "https://" + std::string(config::ShellCommandHost) + "/"), 3u);
  for (const char* external :
       {"http:", "src=", "<link", "url(", "@import", "target=", "window.open"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
}

TEST_F(WaitingPage, OneTenMinuteTimerExpiresTheNote) {
  EXPECT_EQ(count(page, "<script>"), 1u);
  EXPECT_EQ(count(page, "setTimeout("), 1u);
  // Ten minutes in milliseconds: 10 * 60 * 1000.
  EXPECT_EQ(count(page, "600000"), 1u);
  EXPECT_NE(page.find("<template id=\"expired\">This sign-in expired. Press Cancel and start "
                      "again.</template>"),
            std::string::npos);
  // Rules out a repeating timer, navigation by script and network requests.
  for (const char* absent : {"setInterval", "location", "fetch", "XMLHttpRequest"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
}

TEST_F(WaitingPage, StyleKeepsTheColumnAndTheFonts) {
  // The column is 420px wide until the window gets narrower than 468px, then leaves 48px free: a
  // 400px window gives 352px.
  for (const char* rule : {
           "html,body{height:100%;margin:0;background:#0B0E14;color:#e8eaf0;"
           "font:15px/1.5 -apple-system,BlinkMacSystemFont,\"Segoe UI\",sans-serif}",
           "body{display:flex;align-items:center;justify-content:center}",
           "main{width:min(420px,calc(100% - 48px));text-align:center}",
           "a.main{background:#d6b25e;border-color:#d6b25e;color:#14110a}",
       }) {
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
  }
}

}  // namespace
