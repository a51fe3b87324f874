/*
 * Checks the rules by which a PageGrantTable permits a caller's operation. A call passes only when
 * one grant covers the operation, window, webview and origin together, and no denial covers it
 * too. With no matching grant the answer is a refusal.
 */
#include "platform/types/grant_table.h"

#include <gtest/gtest.h>

namespace {

using platform::CallOrigin;
using platform::PageGrant;
using platform::PageGrantTable;

// The caller that the grants below are written for; refusals of it come from the table, not from
// an odd caller.
const CallOrigin service_main{"main", "main", "https://plotvane.com"};

TEST(PageGrantTable, EmptyTableRefusesEverything) {
  const PageGrantTable table;
  for (const char* operation : {"window:minimize", "opener:open_url", "", "webview:print"})
    EXPECT_FALSE(table.permits(operation, service_main)) << operation;
}

TEST(PageGrantTable, GrantMustCoverOperationWindowWebViewAndOrigin) {
  PageGrantTable table;
  table.allowed.push_back(
      PageGrant{"window:minimize", {"main"}, {"main"}, {"https://plotvane.com"}});
  EXPECT_TRUE(table.permits("window:minimize", service_main));

  struct Case {
    const char* operation;
    CallOrigin who;
  };
  // Each row departs from the grant in one field only, so a refusal shows that this field is
  // compared. "window:minimiz" shows that a prefix is not enough.
  static const Case refused[] = {
      {"window:close", service_main},
      {"window:minimize", {"other", "main", "https://plotvane.com"}},
      {"window:minimize", {"main", "other", "https://plotvane.com"}},
      {"window:minimize", {"main", "main", "https://www.plotvane.com"}},
      {"window:minimize", {"main", "main", "null"}},
      {"window:minimiz", service_main},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(table.permits(c.operation, c.who))
        << c.operation << " " << c.who.window_label << " " << c.who.webview_label << " "
        << c.who.origin;
}

TEST(PageGrantTable, EmptyListsInAGrantMatchNothing) {
  PageGrantTable table;
  // An empty list is no wildcard: here no window matches, and in the next grant no origin does.
  table.allowed.push_back(PageGrant{"window:minimize", {}, {"main"}, {"https://plotvane.com"}});
  table.allowed.push_back(PageGrant{"window:close", {"main"}, {"main"}, {}});
  EXPECT_FALSE(table.permits("window:minimize", service_main));
  EXPECT_FALSE(table.permits("window:close", service_main));
}

TEST(PageGrantTable, DenialWinsOverGrant) {
  const PageGrant grant{"window:minimize", {"main"}, {"main"}, {"https://plotvane.com"}};
  PageGrantTable table;
  table.allowed.push_back(grant);
  // The same entry stands in both lists.
  table.denied.push_back(grant);
  EXPECT_FALSE(table.permits("window:minimize", service_main));
}

TEST(RefusalMessage, NamesTheOperation) {
  EXPECT_EQ(platform::refusal_message("window:minimize"),
            "Command window:minimize not allowed by ACL");
  EXPECT_EQ(platform::refusal_message(""), "Command  not allowed by ACL");
}

}  // namespace
