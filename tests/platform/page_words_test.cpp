/*
 * Checks how the {{...}} marks of a page are filled: plain words go through a translating
 * function, while {{=lang}} and {{=dir}} come from a PageLanguage. Two tests call fill_page_words
 * directly with small translators of their own. The last goes through serve_asset and real
 * catalogues, which depends on process-wide state (environment, locale, text domain) set in a
 * fixed order.
 */
#include "platform/web/page_words.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <string>

#include "config/build_config.h"
#include "config/embedded_pages.h"
#include "platform/web/asset_scheme.h"

namespace {

using platform::fill_page_words;
using platform::PageLanguage;

// The brackets show which pieces were translated, and that the braces weren't passed along with
// them.
std::string shouted(const std::string& english) { return "[" + english + "]"; }

TEST(PageWords, FillWordsAndLanguageAndLeaveEverythingElse) {
  // An unknown "=" name, an empty mark and one that is never closed are copied through unchanged,
  // braces included.
  static const struct {
    const char* page;
    const char* filled;
  } cases[] = {
      {R"(<html lang="{{=lang}}" dir="{{=dir}}">)", R"(<html lang="he" dir="rtl">)"},
      {"<p>{{Try again}}</p>{{Cancel}}", "<p>[Try again]</p>[Cancel]"},
      {"{{a}}{{b}}", "[a][b]"},
      {"no marks, {single} braces", "no marks, {single} braces"},
      {"{{=colour}} {{}} {{open", "{{=colour}} {{}} {{open"},
      {"{{a}} }} {{b", "[a] }} {{b"},
      {"", ""},
  };
  const PageLanguage hebrew{"he", true};
  for (const auto& c : cases) EXPECT_EQ(fill_page_words(c.page, shouted, hebrew), c.filled);
}

TEST(PageWords, TranslationsAreEscapedForTextAndAttributes) {
  // Ignores the English and returns the markup characters and both kinds of quote, so one escaping
  // has to serve inside an attribute and in text.
  auto hostile = [](const std::string&) { return std::string(R"(<b a='1'>"&"</b>)"); };
  EXPECT_EQ(fill_page_words("<a title=\"{{x}}\">{{y}}</a>", hostile, PageLanguage{}),
            "<a title=\"&lt;b a=&#39;1&#39;&gt;&quot;&amp;&quot;&lt;/b&gt;\">"
            "&lt;b a=&#39;1&#39;&gt;&quot;&amp;&quot;&lt;/b&gt;</a>");
}

// The catalogues the build compiled, read as the shell reads them: the
// language named in each one's header sets the page's language and
// direction. A language with no catalogue gives the English page.
TEST(PageWords, ServedPagesSpeakTheCataloguesLanguage) {
  // LANGUAGE is a list in order of preference: "it:zh_CN" passes over Italian, which has no
  // catalogue, and the lang attribute names the catalogue found, not the first language asked for.
  static const struct {
    const char* language;
    const char* root;
    const char* heading;
  } cases[] = {
      {"de", R"(<html lang="de" dir="ltr">)", "<h1>Weiter im Browser</h1>"},
      {"he", R"(<html lang="he" dir="rtl">)", "<h1>יש להמשיך בדפדפן</h1>"},
      {"ar", R"(<html lang="ar" dir="rtl">)", "<h1>تابِع في متصفحك</h1>"},
      {"pt_BR:de", R"(<html lang="pt-BR" dir="ltr">)", "<h1>Continue no seu navegador</h1>"},
      {"it:zh_CN", R"(<html lang="zh-CN" dir="ltr">)", "<h1>请在浏览器中继续</h1>"},
      {"it", R"(<html lang="en" dir="ltr">)", "<h1>Continue in your browser</h1>"},
  };
  bindtextdomain(GETTEXT_PACKAGE, PLOTVANE_LOCALE_BUILD_DIR);
  // Has to be set before setlocale below, which searches this directory for the test locale.
  g_setenv("LOCPATH", PLOTVANE_TEST_LOCALE_DIR, TRUE);
  // Has gettext return UTF-8 whatever the locale's own encoding, so the headings compare byte for
  // byte.
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  const auto pages = config::make_embedded_pages();
  const std::string waiting = std::string(config::WaitingPageUrl);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    g_setenv("LANGUAGE", c.language, TRUE);
    // The C library honours LANGUAGE in any locale but "C", and drops the
    // translations it has looked up when the default domain is set again.
    ASSERT_TRUE(std::setlocale(LC_ALL, PLOTVANE_TEST_LOCALE)) << "in " PLOTVANE_TEST_LOCALE_DIR;
    // The inner call only reads the current domain's name, so setting it again changes no domain.
    textdomain(textdomain(nullptr));
    auto served = platform::serve_asset(pages, waiting);
    ASSERT_TRUE(served);
    EXPECT_NE(served->body.find(c.root), std::string::npos);
    EXPECT_NE(served->body.find(c.heading), std::string::npos);
    // No opening braces left: no mark was passed over as unknown or unclosed.
    EXPECT_EQ(served->body.find("{{"), std::string::npos);
  }
  // Later tests in this process then run in the "C" locale, without these variables.
  g_unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  g_unsetenv("LOCPATH");
}

}  // namespace
