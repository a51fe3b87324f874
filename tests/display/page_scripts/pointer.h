// Real pointer input for the display tests: a click that reaches the page
// through the display server, the window and the web view, as a user's does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "page_driver.h"

namespace display_test {

// Clicks the middle of the top frame's element with id `element_id`, as
// drawn now, with the primary button or `button` (through
// tests/display/desktop).
testing::AssertionResult click_element(PageDriver& page, const std::string& element_id,
                                       int button = 1);

// Opens the web view's context menu on the top frame's element with id
// `element_id` (the secondary button) and clicks the menu's item labelled
// `item`, as a user does.
testing::AssertionResult choose_from_context_menu(PageDriver& page, const std::string& element_id,
                                                  const std::string& item);

// Presses and releases a key in the web view, its window and itself
// focused first, through the display server as a user's typing does.
testing::AssertionResult press_key(PageDriver& page, const std::string& key);

}  // namespace display_test
