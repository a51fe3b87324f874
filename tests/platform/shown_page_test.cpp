// The record of what a window shows, driven by the events a web view sends:
// only a commit changes the page; the address follows the page's own
// same-document moves, never a load on its way.
#include "platform/web/shown_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ShownPage;

const std::string Page = "https://plotvane.com/about";
const std::string Error = "plotvane-asset://localhost/error.html?what=offline";

TEST(ShownPage, OnlyACommitChangesThePage) {
  ShownPage shown;
  EXPECT_EQ(shown.address(), "");
  shown.address_changed(Page, true);  // the first load, requested
  EXPECT_EQ(shown.address(), "");
  shown.committed(Page);
  EXPECT_EQ(shown.address(), Page);

  // The error page's load: the engine's address is the error page's at once.
  shown.load_started();
  shown.address_changed(Error, true);
  EXPECT_EQ(shown.address(), Page);
  // Meanwhile the page moves itself within its document.
  shown.address_changed("https://plotvane.com/pushed", true);
  EXPECT_EQ(shown.address(), Page);
  shown.committed(Error);
  EXPECT_EQ(shown.address(), Error);
}

TEST(ShownPage, ALoadThatEndsWithoutCommittingLeavesThePage) {
  ShownPage shown;
  shown.committed(Page);
  shown.load_started();
  shown.address_changed(Error, true);
  // Stopped or failed: nothing loads, and the engine's address is the page's again.
  shown.address_changed(Page, false);
  EXPECT_EQ(shown.address(), Page);
  // From then on the page's own moves count again.
  shown.address_changed(Page + "#later", false);
  EXPECT_EQ(shown.address(), Page + "#later");
}

// The engine's address is the shell's request's at once, before any load
// has begun; on the shown page's origin it looks like the page's own move.
TEST(ShownPage, AnAddressTheShellAskedForIsNoMoveOfThePage) {
  const std::string pricing = "https://plotvane.com/pricing";
  ShownPage shown;
  shown.committed(Page);
  shown.load_requested(pricing);
  shown.address_changed(pricing, false);
  EXPECT_EQ(shown.address(), Page);
  shown.load_started();
  shown.address_changed(pricing, true);
  EXPECT_EQ(shown.address(), Page);
  shown.committed(pricing);
  EXPECT_EQ(shown.address(), pricing);
  // Committed: the page's own moves count again.
  shown.address_changed(pricing + "#part", false);
  EXPECT_EQ(shown.address(), pricing + "#part");

  // A request that never starts (refused): the engine's address comes back
  // to the page's, and from then on the page's moves count.
  shown.load_requested(Page);
  shown.address_changed(Page, false);
  EXPECT_EQ(shown.address(), pricing + "#part");
  shown.address_changed(pricing + "#part", false);
  shown.address_changed(pricing + "#later", false);
  EXPECT_EQ(shown.address(), pricing + "#later");
}

TEST(ShownPage, SameDocumentMovesStayOnThePagesOrigin) {
  struct Case {
    std::string to;
    std::string shown;
  };
  const Case cases[] = {
      {Page + "#part", Page + "#part"},
      {"https://plotvane.com/pushed?x=1", "https://plotvane.com/pushed?x=1"},
      {"https://PLOTVANE.com/upper", "https://PLOTVANE.com/upper"},
      {"https://evil.example/about", Page},
      {"http://plotvane.com/about", Page},
      {"https://plotvane.com:8443/about", Page},
      {Error, Page},
      {"about:blank", Page},
      {"", Page},
      {"not an address", Page},
  };
  for (const auto& c : cases) {
    ShownPage shown;
    shown.committed(Page);
    // After the commit the rest of the page may still be loading.
    shown.address_changed(c.to, true);
    EXPECT_EQ(shown.address(), c.shown) << c.to;
  }
}

TEST(ShownPage, TheEndOfTheWebProcessShowsNothingUntilTheNextCommit) {
  ShownPage shown;
  shown.committed(Page);
  shown.ended();
  EXPECT_EQ(shown.address(), "");
  shown.address_changed(Page, false);
  EXPECT_EQ(shown.address(), "");
  shown.load_started();
  shown.committed(Page);
  EXPECT_EQ(shown.address(), Page);
}

}  // namespace
