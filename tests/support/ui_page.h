// The shell's own page as it must be served: the file in ui/ with the
// build's command host filled in. Needs PLOTVANE_SOURCE_DIR.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "config/build_config.h"

namespace test_support {

inline std::string expected_ui_page(const std::string& name) {
  std::ifstream file(std::string(PLOTVANE_SOURCE_DIR) + "/ui/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  constexpr std::string_view placeholder = "@SHELL_COMMAND_HOST@";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
    text.replace(at, placeholder.size(), config::ShellCommandHost);
  return text;
}

}  // namespace test_support
