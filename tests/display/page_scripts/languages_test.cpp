// The user's languages in the real window: the service hears them as its
// Accept-Language, and the shell's own words and pages come in them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <ostream>
#include <string>

#include "addresses.h"
#include "config/build_config.h"
#include "page_driver.h"

namespace {

using display_test::Json;
using display_test::service;
using display_test::ShellSession;
using display_test::with_shell;

// The language variables as a user's session sets them (null: unset);
// everything else that names a language is unset. The tests' own locale is
// there to be found (tests/CMakeLists.txt).
void set_languages(const char* lang, const char* language) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"}) g_unsetenv(name);
  g_setenv("LOCPATH", PLOTVANE_TEST_LOCALE_DIR, TRUE);
  if (lang) g_setenv("LANG", lang, TRUE);
  if (language) g_setenv("LANGUAGE", language, TRUE);
}

struct LanguageCase {
  const char* name;
  const char* lang;
  const char* language;
  const char* accept_language;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class AcceptLanguage : public testing::TestWithParam<LanguageCase> {};

// The locale need not exist on the machine: the languages come from the
// variables, as GLib reads them.
TEST_P(AcceptLanguage, ComesFromTheUsersLanguages) {
  const LanguageCase& c = GetParam();
  set_languages(c.lang, c.language);
  with_shell([&](ShellSession& s) {
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.load(service("/about")));
    auto request = s.stand_in.find(since, {{"kind", "request"}, {"path", "/about"}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value("language", Json()), Json(c.accept_language));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptLanguage,
    testing::Values(LanguageCase{"Region", "de_DE.UTF-8", nullptr, "de-DE,de;q=0.90"},
                    LanguageCase{"LanguageList", "de_DE.UTF-8", "fr:de", "fr,de;q=0.90"},
                    LanguageCase{"Modifier", "de_DE.UTF-8@euro", nullptr, "de-DE,de;q=0.90"},
                    LanguageCase{"PosixLocale", "C.UTF-8", nullptr, "en-US"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

std::string label_of(GMenuModel* model, int index) {
  char* label = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, "label", "s", &label)) return {};
  std::string text(label);
  g_free(label);
  return text;
}

// Hebrew, read right to left: the menu's own words (each title with its
// mnemonic), and the shell's pages with their language, direction and words.
TEST(ShellWords, AreTheUsersLanguageAndRunRightToLeftInHebrew) {
  set_languages(PLOTVANE_TEST_LOCALE, "he");
  with_shell([](ShellSession& s) {
    GMenuModel* bar = gtk_application_get_menubar(s.app.gtk_application());
    ASSERT_TRUE(bar);
    const int count = g_menu_model_get_n_items(bar);
    ASSERT_GT(count, 1);
    EXPECT_EQ(label_of(bar, 1), "_קובץ");
    EXPECT_EQ(label_of(bar, count - 1), "_מעבר");

    const char* page_now =
        "[document.documentElement.lang, document.dir,"
        " getComputedStyle(document.querySelector('main')).direction,"
        " document.querySelector('h1').textContent]";
    ASSERT_TRUE(s.page.load(std::string(config::WaitingPageUrl)));
    EXPECT_EQ(Json::parse(s.page.json(page_now)), (Json{"he", "rtl", "rtl", "יש להמשיך בדפדפן"}));
    ASSERT_TRUE(s.page.load(std::string(config::ErrorPageUrl) + "?what=offline"));
    EXPECT_EQ(Json::parse(s.page.json(page_now)),
              (Json{"he", "rtl", "rtl", "לא ניתן להתחבר ל־Plotvane"}));

    // On the service's (English) page, the shell's button reads from the right.
    ASSERT_TRUE(s.page.load(service("/about")));
    EXPECT_TRUE(display_test::wait_until(
        [&] { return s.page.json("!!document.getElementById('pv-shell-back')") == "true"; }));
    EXPECT_EQ(
        Json::parse(s.page.json("(() => { const b = document.getElementById('pv-shell-back');"
                                " return [b.textContent, getComputedStyle(b).direction]; })()")),
        (Json{"→ חזרה לגרף", "rtl"}));
  });
}

}  // namespace
