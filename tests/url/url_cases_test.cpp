// Inputs the navigation and sign-in code depends on: where the host of a
// forged or sloppy address really ends, and how it is spelt afterwards.
#include <string>

#include "wpt_data.h"

namespace {

struct Case {
  std::string_view input;
  std::string_view base;  // empty: no base
  const char* href;       // nullptr: must fail
  const char* host;       // nullptr: not checked
};

const Case kCases[] = {
    // A backslash ends the authority of a special URL, so no "@" after it
    // can move the host.
    {"https://evil.example\\@plotvane.com/", "", "https://evil.example/@plotvane.com/",
     "evil.example"},
    {"https://plotvane.com\\@evil.example", "", "https://plotvane.com/@evil.example",
     "plotvane.com"},
    {"https://plotvane.com\\\\evil.example/", "", "https://plotvane.com//evil.example/",
     "plotvane.com"},
    {"nonspecial://plotvane.com\\@evil.example/", "", "nonspecial://plotvane.com%5C@evil.example/",
     "evil.example"},
    // Only the last "@" ends the credentials.
    {"https://a@evil.example@plotvane.com/", "", "https://a%40evil.example@plotvane.com/",
     "plotvane.com"},
    {"https://plotvane.com:443@evil.example/", "", "https://plotvane.com:443@evil.example/",
     "evil.example"},
    {"https://@plotvane.com/", "", "https://plotvane.com/", "plotvane.com"},
    {"https://user@/", "", nullptr, nullptr},
    // Tabs and newlines vanish anywhere; C0 controls and spaces only at the ends.
    {"ht\ttps://plot\nvane.c\rom/ch\tart?so\nurce=desktop", "",
     "https://plotvane.com/chart?source=desktop", "plotvane.com"},
    {" \x01https://plotvane.com/\x1f ", "", "https://plotvane.com/", "plotvane.com"},
    {"https://plot vane.com/", "", nullptr, nullptr},
    // Scheme and host are case-insensitive; the path is not.
    {"HTTPS://PlotVane.COM/Chart", "", "https://plotvane.com/Chart", "plotvane.com"},
    {"PLOTVANE://AUTH?code=A&state=B", "", "plotvane://AUTH?code=A&state=B", "AUTH"},
    // IPv4 in its number forms, and what is not IPv4.
    {"http://0x7f.1/", "", "http://127.0.0.1/", "127.0.0.1"},
    {"http://2130706433/", "", "http://127.0.0.1/", "127.0.0.1"},
    {"http://0177.0.0.01/", "", "http://127.0.0.1/", "127.0.0.1"},
    {"http://127.0.0.1./", "", "http://127.0.0.1/", "127.0.0.1"},
    {"http://4294967296/", "", nullptr, nullptr},
    {"http://1.2.3.4.5/", "", nullptr, nullptr},
    {"http://1.256.0.0/", "", nullptr, nullptr},
    {"http://0x/", "", "http://0.0.0.0/", "0.0.0.0"},
    {"http://1.2.3.09/", "", nullptr, nullptr},
    {"http://1.2.3.x/", "", "http://1.2.3.x/", "1.2.3.x"},
    {"http://%30%78%37%66.1/", "", "http://127.0.0.1/", "127.0.0.1"},
    {"http://[0:0:0:0:0:ffff:7f00:1]/", "", "http://[::ffff:7f00:1]/", "[::ffff:7f00:1]"},
    {"http://[::127.0.0.1]/", "", "http://[::7f00:1]/", "[::7f00:1]"},
    // A trailing dot is kept: "plotvane.com." is another host than "plotvane.com".
    {"https://plotvane.com./chart", "", "https://plotvane.com./chart", "plotvane.com."},
    {"https://plotvane.com../", "", "https://plotvane.com../", "plotvane.com.."},
    // Default ports disappear, others stay.
    {"https://plotvane.com:0443/", "", "https://plotvane.com/", "plotvane.com"},
    {"https://plotvane.com:8443/", "", "https://plotvane.com:8443/", "plotvane.com"},
    {"https://plotvane.com:65536/", "", nullptr, nullptr},
    // Invalid UTF-8 is U+FFFD, which no domain may hold.
    {"https://plotvane.com/\xFF?\xC3#\xED\xA0\x80", "",
     "https://plotvane.com/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD", "plotvane.com"},
    {"https://plot\xFFvane.com/", "", nullptr, nullptr},
    {"sc://\xFF/", "", "sc://%EF%BF%BD/", "%EF%BF%BD"},
    // Relative references as pages write them.
    {"//evil.example/x", "https://plotvane.com/chart", "https://evil.example/x", "evil.example"},
    {"/\\evil.example/x", "https://plotvane.com/chart", "https://evil.example/x", "evil.example"},
    {"https:evil.example", "https://plotvane.com/a/b", "https://plotvane.com/a/evil.example",
     "plotvane.com"},
    {"../../../x?y#z", "https://plotvane.com/a/b/c", "https://plotvane.com/x?y#z", "plotvane.com"},
    {"#code=1&v=2", "https://plotvane.com/app-connect/finish?q",
     "https://plotvane.com/app-connect/finish?q#code=1&v=2", "plotvane.com"},
    {"x", "mailto:someone", nullptr, nullptr},
    {"javascript:alert(1)", "", "javascript:alert(1)", nullptr},
};

TEST(UrlCases, NavigationInputs) {
  for (const auto& c : kCases) {
    std::optional<url::Url> base;
    if (!c.base.empty()) base = url_test::parse_exact(c.base);
    const auto parsed = url_test::parse_exact(c.input, base ? &*base : nullptr);
    if (c.href == nullptr) {
      EXPECT_FALSE(parsed) << c.input << " parsed as " << parsed->href();
      continue;
    }
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->href(), c.href) << c.input;
    if (c.host != nullptr) {
      EXPECT_EQ(parsed->host(), std::string_view(c.host)) << c.input;
    }
  }
}

TEST(UrlCases, ComponentsOfTheCallback) {
  const auto u = url_test::parse_exact("plotvane://auth?code=abc&state=x-y_z#f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme(), "plotvane");
  EXPECT_EQ(u->host(), std::string_view("auth"));
  EXPECT_EQ(u->port(), std::nullopt);
  EXPECT_EQ(u->path(), "");
  EXPECT_EQ(u->query(), std::string_view("code=abc&state=x-y_z"));
  EXPECT_EQ(u->fragment(), std::string_view("f"));
  EXPECT_FALSE(u->is_special());
  EXPECT_FALSE(u->has_opaque_path());
  EXPECT_EQ(u->href_without_fragment(), "plotvane://auth?code=abc&state=x-y_z");

  const auto v = url_test::parse_exact("https://u:p@[::1]:8080/a?#");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->username(), "u");
  EXPECT_EQ(v->password(), "p");
  EXPECT_EQ(v->host(), std::string_view("[::1]"));
  EXPECT_EQ(v->port(), 8080);
  EXPECT_EQ(v->query(), std::string_view(""));
  EXPECT_EQ(v->fragment(), std::string_view(""));
}

}  // namespace
