#include <gtest/gtest.h>

#include "page_driver.h"

namespace {
using display_test::ShellSession;
using display_test::with_shell;

TEST(PageScripts, Smoke) {
  with_shell([](ShellSession& s) {
    EXPECT_EQ(s.page.json("typeof window.__pvShell"), "\"object\"");
    EXPECT_TRUE(s.page.load("https://plotvane.com/sandboxed"));
    EXPECT_EQ(s.page.json("(function(){try{sessionStorage.getItem('x'); return 'usable'}catch(e){return e.name}})()"), "\"SecurityError\"");
    EXPECT_EQ(s.page.json("location.hostname"), "\"plotvane.com\"");
    EXPECT_EQ(s.page.json("typeof window.__pvShell"), "\"object\"");
    EXPECT_EQ(s.page.json("matchMedia('(display-mode: browser)').matches"), "\"object\"");
  });
}
}  // namespace
