// The pure parts of desktop notifications: the text a page's title and body
// become, and the server's click tokens.
#include "platform/app/notifications.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/app/server_tokens.h"
#include "platform/glib/glib_ptr.h"

namespace {

using platform::notification_text;

// `text` with each "<XXXX>" replaced by the character U+XXXX: the source
// itself holds no control that reorders it.
std::string with(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t close = text.find('>', at);
    if (text[at] == '<' && close != std::string::npos) {
      char encoded[6];
      const auto c =
          static_cast<gunichar>(std::stoul(text.substr(at + 1, close - at - 1), nullptr, 16));
      out.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(c, encoded)));
      at = close + 1;
    } else {
      out += text[at++];
    }
  }
  return out;
}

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
      {with("<202E>gnp.exe"), "gnp.exe"},
      {with("a<202A>b<202B>c<202C>d<202D>e<202E>f"), "abcdef"},
      {with("a<2066>b<2067>c<2068>d<2069>e"), "abcde"},
      {with("a<200E>b<200F>c<061C>d"), "abcd"},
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
  const std::string title = with("<202E>") + std::string(10004, 't');
  const std::string shown = notification_text(title, 100, 1);
  EXPECT_EQ(characters(shown), 100u);
  EXPECT_EQ(shown.find(with("<202E>")), std::string::npos);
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
