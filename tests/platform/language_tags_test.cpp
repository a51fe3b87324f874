/*
 * Runs locale names through language_tag one at a time, through language_tags as a null-terminated
 * list, and checks which tags is_right_to_left accepts. An encoding or modifier suffix is dropped
 * and the letter case is set part by part, so "EN_us.iso88591" becomes "en-US". A name that
 * doesn't fit the expected shape gives no tag.
 */
#include "platform/web/language_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LanguageTag, FromTheNamesOfLocales) {
  static const struct {
    const char* name;
    const char* tag;  // null: none
  } cases[] = {
      {"de_DE.UTF-8@euro", "de-DE"},
      {"de_DE@euro", "de-DE"},
      {"de.UTF-8", "de"},
      {"pt_BR", "pt-BR"},
      {"EN_us.iso88591", "en-US"},
      {"sr@latin", "sr"},
      {"ast_ES", "ast-ES"},
      {"es_419", "es-419"},
      {"zh_hans_CN", "zh-Hans-CN"},
      {"uz-Cyrl", "uz-Cyrl"},
      {"C", nullptr},
      {"C.UTF-8", nullptr},
      {"POSIX", nullptr},
      {"", nullptr},
      {"e", nullptr},
      {"english", nullptr},
      {"d3_DE", nullptr},
      {"de_", nullptr},
      {"_DE", nullptr},
      {"de__DE", nullptr},
      {"de_DEU", nullptr},
      {"de_DE_1996", nullptr},
      {"de_DE_Latn", nullptr},
      {"de DE", nullptr},
      {"de;q=1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tag = platform::language_tag(c.name);
    if (c.tag) {
      // Leaves the test when there is no tag, before the next line dereferences it.
      ASSERT_TRUE(tag);
      EXPECT_EQ(*tag, c.tag);
    } else {
      // The message is evaluated only on failure, when a tag exists to be read.
      EXPECT_FALSE(tag) << *tag;
    }
  }
}

TEST(LanguageTags, KeepTheOrderOnceEachAndDropWhatNamesNoLanguage) {
  // As GLib lists LANGUAGE=fr:de_DE.UTF-8:de, the shorter forms after each.
  const char* names[] = {"fr", "de_DE.UTF-8", "de_DE", "de.UTF-8", "de",   "C",
                         "x",  "de",          "pt_BR", "pt",       nullptr};
  // "de_DE.UTF-8" and "de_DE" both become "de-DE", which keeps the place of the first; "C" and "x"
  // give nothing.
  EXPECT_EQ(platform::language_tags(names),
            (std::vector<std::string>{"fr", "de-DE", "de", "pt-BR", "pt"}));
  const char* posix[] = {"C", "POSIX", nullptr};
  EXPECT_TRUE(platform::language_tags(posix).empty());
  // A null list counts as an empty one.
  EXPECT_TRUE(platform::language_tags(nullptr).empty());
}

TEST(LanguageTags, RightToLeftByLanguage) {
  for (const char* tag : {"ar", "ar-EG", "he", "he-IL", "fa", "ur-PK", "yi"})
    EXPECT_TRUE(platform::is_right_to_left(tag)) << tag;
  // "her" begins with "he" but is another language, so comparing the first two letters isn't
  // enough.
  for (const char* tag : {"en", "de-DE", "her", "zh-Hans-CN", ""})
    EXPECT_FALSE(platform::is_right_to_left(tag)) << tag;
}

}  // namespace
