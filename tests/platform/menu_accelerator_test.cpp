/*
 * Checks that the three spellings of Control all become <Control>, that a letter key comes out in
 * lower case, and that a text without a known key at its end gives an empty string.
 */
#include <gtest/gtest.h>

#include "platform/window/menu.h"

namespace {

TEST(MenuAccelerator, TranslatesToGtkAccelerators) {
  struct Case {
    const char* text;
    const char* gtk;
  };
  static const Case cases[] = {
      {"CmdOrCtrl+Shift+H", "<Control><Shift>h"},
      {"Ctrl+Q", "<Control>q"},
      {"CommandOrControl+Alt+F5", "<Control><Alt>F5"},
      {"F11", "F11"},
      {"", ""},
      {"Shift", ""},         // no key
      {"Ctrl+H+Shift", ""},  // a modifier after the key
      {"Ctrl++", ""},
      {"Ctrl+NoSuchKey", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::gtk_accelerator_from(c.text), c.gtk) << c.text;
}

}  // namespace
