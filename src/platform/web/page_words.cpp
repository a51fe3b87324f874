/*
 * Fills the {{...}} marks of a page template and finds the language the page should declare. A
 * mark starting with "=" takes a field of the PageLanguage, other text goes through the translate
 * callback, and both are HTML-escaped on the way in. The language is read from the same message
 * domain that translate_word() uses, so the declared language follows the translations found.
 */
#include "platform/web/page_words.h"

#include <glib/gi18n-lib.h>

#include <optional>

#include "platform/web/language_tags.h"

namespace platform {
namespace {

constexpr std::string_view Open = "{{";
constexpr std::string_view Close = "}}";

// Both kinds of quote are escaped too, so a filled value can also stand inside a quoted attribute.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> field(std::string_view name, const PageLanguage& language) {
  if (name == "lang") return language.tag;
  if (name == "dir") return std::string(language.right_to_left ? "rtl" : "ltr");
  return std::nullopt;
}

}  // namespace

std::string fill_page_words(std::string_view page, const Translate& translate,
                            const PageLanguage& language) {
  std::string out;
  out.reserve(page.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t open = page.find(Open, at);
    const std::size_t close = open == std::string_view::npos ? open : page.find(Close, open);
    // Also reached for a mark that is never closed; the rest of the page is then copied unchanged
    // after the loop.
    if (close == std::string_view::npos) break;
    out.append(page, at, open - at);
    // In "<p>{{Retry}}</p>" open is 3 and close is 10, so the mark is the 5 characters from 5.
    const std::string_view mark = page.substr(open + Open.size(), close - open - Open.size());
    std::optional<std::string> filled;
    if (mark.starts_with('='))
      filled = field(mark.substr(1), language);
    else if (!mark.empty())
      filled = translate(std::string(mark));
    // An empty mark or an unknown field leaves this unset, and the mark stays in the page, braces
    // included.
    if (filled)
      out += escaped(*filled);
    else
      out.append(page, open, close + Close.size() - open);
    // The search goes on in the template, not in the output, so braces inside a translation are
    // not expanded.
    at = close + Close.size();
  }
  out.append(page, at);
  return out;
}

PageLanguage catalogue_language() {
  // The empty message is the catalogue's header: a catalogue was found for
  // the user's languages exactly when it is there. (Named, so that the
  // extraction of messages does not take it for one.)
  constexpr const char* HeaderMessage = "";
  const std::string_view header = dgettext(GETTEXT_PACKAGE, HeaderMessage);
  constexpr std::string_view key = "\nLanguage: ";
  // The added newline lets the key match on the header's first line too, while still not matching
  // the tail of a longer field name.
  const std::string text = "\n" + std::string(header);
  auto at = text.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  // For a header of just "Language: pt_BR" and a newline, at is 11 and the newline is at 16,
  // giving "pt_BR".
  auto tag = language_tag(std::string_view(text).substr(at, text.find('\n', at) - at));
  if (!tag) return {};
  return PageLanguage{*tag, is_right_to_left(*tag)};
}

std::string translate_word(const std::string& english) {
  return g_dgettext(GETTEXT_PACKAGE, english.c_str());
}

}  // namespace platform
