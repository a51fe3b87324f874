// The words of the shell's own pages in the user's language. A page marks
// each of its words as {{English text}}, the message the catalogue
// translates, and its root element's language and direction as {{=lang}}
// and {{=dir}}; they are filled in each time the page is served.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct PageLanguage {
  std::string tag = "en";
  bool right_to_left = false;
};

using Translate = std::function<std::string(const std::string& english)>;

// The page with its marks filled in, each word escaped for HTML text and
// attribute values. A mark left open or naming no language field is left
// as it is.
std::string fill_page_words(std::string_view page, const Translate& translate,
                            const PageLanguage& language);

// The language of the shell's catalogue in use (its header's Language):
// English when the user's languages have no catalogue.
PageLanguage catalogue_language();

// The shell's catalogue's translation of `english`.
std::string translate_word(const std::string& english);

}  // namespace platform
