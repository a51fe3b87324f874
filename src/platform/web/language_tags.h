// Language tags (BCP 47) from the names the C library and GLib give the
// user's languages, for the engine's Accept-Language and the shell's pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "de_DE.UTF-8@euro" -> "de-DE", "pt_BR" -> "pt-BR", "sr@latin" -> "sr":
// the codeset and modifier dropped, the language in lower case, a script in
// title case, the region in upper case. Nothing for "C", "POSIX" and
// whatever is no language name.
std::optional<std::string> language_tag(std::string_view name);

// The tags of `names` (g_get_language_names(): most wanted first, each
// name followed by its shorter forms), in order and each once.
std::vector<std::string> language_tags(const char* const* names);

// Whether text in the language of `tag` runs right to left.
bool is_right_to_left(std::string_view tag);

}  // namespace platform
