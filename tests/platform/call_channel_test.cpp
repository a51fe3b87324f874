/*
 * Checks how the text of a page's call is reduced to an operation name and how the call is then
 * answered. operation_named gives nullopt for text it cannot use, which differs from a call whose
 * name is empty, and answer_call puts the name into its refusal.
 */
#include "platform/web/call_channel.h"

#include <gtest/gtest.h>

namespace {

using platform::operation_named;

TEST(CallChannel, ReadsTheNameOfAWellFormedCall) {
  EXPECT_EQ(operation_named(R"({"id":1,"name":"window:minimize","args":{}})"), "window:minimize");
  EXPECT_EQ(operation_named(R"(  {"name":""}  )"), "");
}

TEST(CallChannel, MalformedCallsNameNothing) {
  static const char* const malformed[] = {
      "",
      "42",
      "\"window:minimize\"",
      "[\"window:minimize\"]",
      "{}",
      R"({"name":7})",
      R"({"name":null})",
      R"({"name":["a"]})",
      R"({"name":"a"} trailing)",
      "{\"name\":",
      "\xff\xfe",
  };
  for (const char* text : malformed) EXPECT_EQ(operation_named(text), std::nullopt) << text;
}

TEST(CallChannel, OversizedCallIsRefusedUnread) {
  // The filler alone is MaxCallBytes long, so the whole text exceeds the limit although it is
  // well-formed JSON with a usable name.
  const std::string call =
      R"({"name":"window:minimize","args":")" + std::string(platform::MaxCallBytes, 'x') + "\"}";
  EXPECT_EQ(operation_named(call), std::nullopt);
}

TEST(CallChannel, EveryCallIsRefusedByItsNameEvenWithAMatchingGrant) {
  const platform::CallOrigin who{"main", "main", "https://plotvane.com"};
  const platform::PageGrantTable empty;
  EXPECT_EQ(platform::answer_call(empty, R"({"name":"window:close"})", who),
            "Command window:close not allowed by ACL");
  // Junk has no name, so the refusal keeps two spaces where one would stand.
  EXPECT_EQ(platform::answer_call(empty, "junk", who), "Command  not allowed by ACL");

  // A grant lets the call past the check, but pages are offered no operation.
  platform::PageGrantTable granting;
  granting.allowed.push_back({"window:close", {"main"}, {"main"}, {"https://plotvane.com"}});
  EXPECT_EQ(platform::answer_call(granting, R"({"name":"window:close"})", who),
            "Command window:close not allowed by ACL");
}

}  // namespace
