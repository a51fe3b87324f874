// The pure parts of desktop notifications: the text a page's title and body
// become, and the server's click tokens.
#include "platform/app/notifications.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/app/server_tokens.h"
#include "platform/glib/glib_ptr.h"

namespace {

using platform::notification_text;

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1));
}

TEST(NotificationText, NoControlThatReordersTextNoControlCharactersAndValidUtf8) {
  struct Case {
    std::string given;
    std::string shown;
  };
  const Case cases[] = {
      {"report.png", "report.png"},
      // "gnp.exe" behind a right-to-left override reads "exe.png".
      {"\u202egnp.exe", "gnp.exe"},
      {"a\u202ab\u202bc\u202cd\u202de\u202ef", "abcdef"},
      {"a\u2066b\u2067c\u2068d\u2069e", "abcde"},
      {"a\u200eb\u200fc\u061cd", "abcd"},
      // Text of right-to-left scripts stays as written.
      {"\u05e9\u05dc\u05d5\u05dd 42", "\u05e9\u05dc\u05d5\u05dd 42"},
      {"\u0645\u0631\u062d\u0628\u0627", "\u0645\u0631\u062d\u0628\u0627"},
      {"tab\there\x01\x7f\xc2\x85!", "tab here!"},
      {"bad \xff\xfe bytes", "bad \ufffd\ufffd bytes"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(notification_text(c.given, 100, 1), c.shown) << c.given;
}

TEST(NotificationText, CutToItsLengthAndLinesWithAnEllipsis) {
  struct Case {
    std::string given;
    std::size_t max_characters;
    std::size_t max_lines;
    std::string shown;
  };
  const Case cases[] = {
      {"exactly ten", 11, 1, "exactly ten"},
      {"one more char", 12, 1, "one more ch\u2026"},
      {"cut at a space here", 8, 1, "cut at\u2026"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", 3, 1, "\u00e9\u00e9\u2026"},
      {"\U0001F4C8\U0001F4C8\U0001F4C8", 2, 1, "\U0001F4C8\u2026"},
      {"one\ntwo\r\nthree\rfour", 100, 1, "one two three four"},
      {"one\ntwo\r\nthree\nfour", 100, 3, "one\ntwo\nthree four"},
      {"\n\n\n\n\n\n\n\n", 100, 3, "\n\n      "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notification_text(c.given, c.max_characters, c.max_lines), c.shown) << c.given;

  // The lengths a page once sent, each with the override hidden in it.
  const std::string title = "\u202e" + std::string(10004, 't');
  const std::string shown = notification_text(title, 100, 1);
  EXPECT_EQ(characters(shown), 100u);
  EXPECT_EQ(shown.find("\u202e"), std::string::npos);
  EXPECT_EQ(characters(notification_text(std::string(100000, 'b'), 300, 5)), 300u);
}

GVariant* signal(std::uint32_t id, const char* text) {
  return g_variant_ref_sink(g_variant_new("(us)", id, text));
}

void run_idle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(ServerTokens, AClicksTokenIsTakenOnceAndAnotherApplicationsIsDroppedLeavingNothingBehind) {
  run_idle();
  {
    platform::ServerTokens tokens(nullptr);
    const auto send = [&](const char* name, std::uint32_t id, const char* text) {
      const platform::GUniquePtr<GVariant> parameters(signal(id, text));
      tokens.on_signal(name, parameters.get());
    };
    send("ActivationToken", 7, "token-7");
    send("ActionInvoked", 8, "default");  // no token of its own
    EXPECT_EQ(tokens.take_for_click(), "");
    send("ActionInvoked", 7, "default");
    EXPECT_EQ(tokens.take_for_click(), "token-7");
    EXPECT_EQ(tokens.take_for_click(), "") << "taken once";

    // Nobody of ours takes it: once the loop is idle, it is gone.
    send("ActivationToken", 9, "token-9");
    send("ActionInvoked", 9, "default");
    run_idle();
    EXPECT_EQ(tokens.take_for_click(), "");

    // Gone before the loop was idle.
    send("ActivationToken", 10, "token-10");
    send("ActionInvoked", 10, "default");
  }
  EXPECT_FALSE(g_main_context_pending(nullptr)) << "something of the tokens is left on the loop";
  run_idle();
}

}  // namespace
