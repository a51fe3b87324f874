// Real pointer input for the display tests: a click that reaches the page
// through the display server, the window and the web view, as a user's does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "page_driver.h"

namespace display_test {

// Clicks the middle of the top frame's element with id `element_id`, as
// drawn now, with the primary button (through tests/display/desktop).
testing::AssertionResult click_element(PageDriver& page, const std::string& element_id);

}  // namespace display_test
