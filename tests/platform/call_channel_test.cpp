#include "platform/call_channel.h"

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
  std::string call =
      R"({"name":"window:minimize","args":")" + std::string(platform::MaxCallBytes, 'x') + "\"}";
  EXPECT_EQ(operation_named(call), std::nullopt);
}

TEST(CallChannel, EveryCallIsRefusedByItsName) {
  EXPECT_EQ(platform::refuse_call(R"({"name":"window:close"})"),
            "Command window:close not allowed by ACL");
  EXPECT_EQ(platform::refuse_call("junk"), "Command  not allowed by ACL");
}

}  // namespace
