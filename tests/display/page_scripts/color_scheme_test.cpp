// The desktop's dark style, as a real settings portal on the test's bus
// tells it, reaches the shell's own widgets (GTK's dark preference) and the
// pages' prefers-color-scheme, at start and as the user switches.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "addresses.h"
#include "page_driver.h"
#include "settings_portal.h"
#include "shell_fixture.h"

namespace {

using display_test::service;
using display_test::SettingsPortal;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

constexpr const char* DarkQuery = "matchMedia('(prefers-color-scheme: dark)').matches";

bool gtk_prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

TEST(ColorScheme, TheShellAndItsPagesFollowThePortalAtStartAndLive) {
  auto portal = SettingsPortal::start("prefer-dark");
  ASSERT_TRUE(portal);
  with_shell([&](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    // The portal answers as the shell starts, the page is told when it does.
    EXPECT_TRUE(wait_until([&] { return s.page.json(DarkQuery) == "true"; }));
    EXPECT_TRUE(gtk_prefers_dark());
    s.page.json(
        "(matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function (e) {"
        " window.__standinReport('scheme', {dark: e.matches}); }), 1)");

    struct Step {
      const char* scheme;
      bool dark;
    };
    // "default" leaves GTK's own setting, light here: from dark, a change.
    for (const Step step : {Step{"prefer-light", false}, Step{"prefer-dark", true},
                            Step{"default", false}, Step{"prefer-dark", true}}) {
      SCOPED_TRACE(step.scheme);
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(portal->set(step.scheme));
      EXPECT_TRUE(s.stand_in.wait_for(
          since, {{"kind", "report"}, {"event", "scheme"}, {"dark", step.dark}}));
      EXPECT_EQ(gtk_prefers_dark(), step.dark);
    }
  });
}

}  // namespace
