/*
 * Turns locale names into web language tags in one pass from left to right. The language piece is
 * checked first, then each further piece is taken as a script or a region by its length and
 * characters alone, not by looking it up in a registry. The letter tests and case changes cover
 * ASCII only, so the C library's current locale has no effect on them.
 */
#include "platform/web/language_tags.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

bool all_of(std::string_view text, bool (*test)(char)) { return std::ranges::all_of(text, test); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string cased(std::string_view part, bool first_upper, bool rest_upper) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i)
    out += (i == 0 ? first_upper : rest_upper) ? upper(part[i]) : lower(part[i]);
  return out;
}

}  // namespace

std::optional<std::string> language_tag(std::string_view name) {
  // language[_territory][.codeset][@modifier]; the codeset and modifier
  // say nothing a web server can use.
  name = name.substr(0, name.find_first_of(".@"));
  const std::string_view language = name.substr(0, name.find_first_of("_-"));
  if (language.size() < 2 || language.size() > 3 || !all_of(language, is_alpha))
    return std::nullopt;
  std::string tag = cased(language, false, false);
  // From here on rest is either empty or starts with a separator, and each round of the loop
  // restores that, so dropping one character is always valid. A trailing separator, as in "de_",
  // yields an empty part, which fits no case and rejects the name.
  std::string_view rest = name.substr(language.size());
  bool script_allowed = true;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the separator
    const std::string_view part = rest.substr(0, rest.find_first_of("_-"));
    rest.remove_prefix(part.size());
    if (script_allowed && part.size() == 4 && all_of(part, is_alpha)) {
      tag += "-" + cased(part, true, false);
      // At most one script, and only ahead of the region: "zh_Hant_TW" gives "zh-Hant-TW".
      script_allowed = false;
    } else if ((part.size() == 2 && all_of(part, is_alpha)) ||
               (part.size() == 3 && all_of(part, is_digit))) {
      tag += "-" + cased(part, true, true);
      // The region has to come last, so "ca_ES_valencia" gives nothing rather than a shortened
      // tag.
      if (!rest.empty()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return tag;
}

std::vector<std::string> language_tags(const char* const* names) {
  std::vector<std::string> tags;
  for (; names && *names; ++names) {
    auto tag = language_tag(*names);
    // Names that differ only in codeset or modifier end up as the same tag; "de_DE.UTF-8",
    // "de_DE", "de", "C" give "de-DE", "de".
    if (tag && std::ranges::find(tags, *tag) == tags.end()) tags.push_back(std::move(*tag));
  }
  return tags;
}

bool is_right_to_left(std::string_view tag) {
  static constexpr std::array<std::string_view, 10> languages = {"ar", "ckb", "dv", "fa", "he",
                                                                 "ps", "sd",  "ug", "ur", "yi"};
  // Without a hyphen the whole tag is the language. The comparison is exact, so it relies on the
  // lower case that language_tag() produces.
  const std::string_view language = tag.substr(0, tag.find('-'));
  return std::ranges::find(languages, language) != languages.end();
}

}  // namespace platform
