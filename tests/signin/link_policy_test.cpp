// Where links go that the window does not show itself.
#include "signin/link_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "config/build_config.h"
#include "test_support.h"

namespace signin {
namespace {

using testing::parse_url;
using testing::service;
using testing::www_service;

const std::string Host(config::ServiceHost);

// Each address is decided twice. With the click flag the table's action applies; without it every
// row must give Nothing, so a page cannot open even a service address by itself.
TEST(LinkPolicy, NewWindowsOpenOnlyOnTheUsersClick) {
  struct Case {
    std::string address;
    LinkAction clicked;
  };
  const std::string own = std::string(config::DeepLinkScheme) + "://auth?code=x&state=y";
  // Web addresses on the service host or its www name stay in the window. A different subdomain or
  // a trailing dot makes another host, which goes to the desktop with mailto and tel. The blob row
  // names the service host too, but its scheme settles it: Nothing.
  const Case cases[] = {
      {service("/pricing"), LinkAction::LoadInWindow},
      {www_service("/app-connect/start"), LinkAction::LoadInWindow},  // the policy decides it
      {"http://" + Host + "/about", LinkAction::LoadInWindow},
      {"https://other." + Host + "/about", LinkAction::HandToDesktop},
      {"https://" + Host + "./about", LinkAction::HandToDesktop},
      {"https://evil.example/", LinkAction::HandToDesktop},
      {"http://evil.example/", LinkAction::HandToDesktop},
      {"mailto:someone@example.com", LinkAction::HandToDesktop},
      {"tel:+15550100", LinkAction::HandToDesktop},
      {own, LinkAction::Nothing},  // nothing says which frame asked
      {"file:///etc/passwd", LinkAction::Nothing},
      {std::string(config::LocalAssetOrigin) + "/waiting.html", LinkAction::Nothing},
      {"about:blank", LinkAction::Nothing},
      {"data:text/html,<p>x", LinkAction::Nothing},
      {"blob:https://" + Host + "/0b1c", LinkAction::Nothing},
      {"javascript:alert(1)", LinkAction::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_new_window(parse_url(c.address), true), c.clicked) << c.address;
    EXPECT_EQ(decide_new_window(parse_url(c.address), false), LinkAction::Nothing) << c.address;
  }
}

TEST(LinkPolicy, OtherProgramsSchemes) {
  // The unknown scheme must count as another program's, so a scheme is claimed by default and only
  // the ones listed below are held back.
  for (const char* scheme : {"mailto", "tel", "sms", "unknown-scheme", "ftp"})
    EXPECT_TRUE(is_other_programs_scheme(scheme)) << scheme;
  // Web schemes are refused here although a clicked link to a foreign web host goes to the
  // desktop, so this answer alone does not decide where a link goes.
  for (std::string_view scheme :
       {std::string_view("http"), std::string_view("https"), std::string_view("about"),
        std::string_view("blob"), std::string_view("data"), std::string_view("javascript"),
        std::string_view("file"), config::LocalAssetScheme, config::DeepLinkScheme})
    EXPECT_FALSE(is_other_programs_scheme(scheme)) << scheme;
}

}  // namespace
}  // namespace signin
