// The shell's own page as it must be served where the user's language has
// no catalogue: the file in ui/ with the build's command host filled in
// and its words ({{...}}) in English, the original. Needs PLOTVANE_SOURCE_DIR.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "config/build_config.h"

namespace test_support {

inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

inline std::string expected_ui_page(const std::string& name) {
  std::ifstream file(std::string(PLOTVANE_SOURCE_DIR) + "/ui/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  replace_all(text, "@SHELL_COMMAND_HOST@", config::ShellCommandHost);
  replace_all(text, "{{=lang}}", "en");
  replace_all(text, "{{=dir}}", "ltr");
  for (auto open = text.find("{{"); open != std::string::npos; open = text.find("{{", open)) {
    auto close = text.find("}}", open);
    if (close == std::string::npos) break;
    text.erase(close, 2);
    text.erase(open, 2);
  }
  return text;
}

}  // namespace test_support
