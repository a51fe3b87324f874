/*
 * Builds the context from the embedded pages and compares its settings, package identity, grants,
 * page table and permission names with expected values. Most tests take a fresh context from
 * build(); those for bad version text and for the page table call the config functions directly
 * with input of their own.
 */
#include "config/generated_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/build_config.h"
#include "config/embedded_pages.h"

namespace {

platform::GeneratedContext build() {
  return config::make_generated_context(config::make_embedded_pages());
}

TEST(GeneratedContext, TwoConstructionsAreEqual) {
  const auto first = build();
  const auto second = build();
  EXPECT_EQ(first, second);
  // The icon is borrowed from constant data, never copied.
  ASSERT_TRUE(first.window_icon && second.window_icon);
  // Compares addresses, not bytes, so two equal copies of the pixels would fail here.
  EXPECT_EQ(first.window_icon->rgba.data(), second.window_icon->rgba.data());
}

TEST(GeneratedContext, Settings) {
  const auto settings = build().settings;
  EXPECT_EQ(settings.product_name, "Plotvane");
  EXPECT_EQ(settings.version, "0.2.4");
  EXPECT_EQ(settings.frontend_dist, "../ui");
  EXPECT_EQ(settings.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_EQ(settings.deep_link_schemes, std::vector<std::string>{"plotvane"});
}

TEST(GeneratedContext, IdentifierIsTheServiceHostReversedThenDesktop) {
  std::vector<std::string> labels;
  const std::string host(config::ServiceHost);
  for (std::size_t start = 0;;) {
    auto dot = host.find('.', start);
    // At the last label dot is npos, so the length asked for runs past the end; substr cuts it to
    // what remains, and the label is stored before the loop breaks.
    labels.push_back(host.substr(start, dot - start));
    if (dot == std::string::npos) {
      break;
    }
    start = dot + 1;
  }
  std::string expected;
  // Putting each label in front reverses their order. A host "a.b-c.com" would grow as "a.",
  // "b-c.a.", "com.b-c.a.", and end as "com.b_c.a.desktop" once the suffix is added and hyphens
  // are replaced.
  for (const auto& label : labels) expected.insert(0, label + ".");
  expected += "desktop";
  std::ranges::replace(expected, '-', '_');
  EXPECT_EQ(build().settings.identifier, expected);
  // The constant and the built setting must both follow the host, so changing one alone fails.
  EXPECT_EQ(config::ApplicationId, expected);
}

TEST(GeneratedContext, PackageIdentity) {
  const auto package = build().package;
  EXPECT_EQ(package.name, "Plotvane");
  EXPECT_EQ(package.version,
            (base::SemVer{.major = 0, .minor = 2, .patch = 4, .pre_release = "", .build = ""}));
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "");
  EXPECT_EQ(package.package_name, "plotvane-desktop");
}

TEST(GeneratedContext, BadVersionTextThrows) {
  // Each text must throw instead of yielding a partly filled identity; the leading space in the
  // last one is not trimmed.
  static const char* const bad[] = {"", "0.2", "v0.2.4", "0.2.4.1", "00.2.4", "0.2.4-", " 0.2.4"};
  for (const char* text : bad) {
    EXPECT_THROW(config::make_package_identity(text), std::runtime_error) << '"' << text << '"';
  }
  // A well-formed text shows that the function does not simply throw, and that both suffixes reach
  // their own fields.
  EXPECT_EQ(
      config::make_package_identity("1.0.0-rc.1+b7").version,
      (base::SemVer{.major = 1, .minor = 0, .patch = 0, .pre_release = "rc.1", .build = "b7"}));
}

TEST(GeneratedContext, GrantsNothing) {
  const auto context = build();
  EXPECT_TRUE(context.grants.allowed.empty());
  EXPECT_TRUE(context.grants.denied.empty());
}

TEST(GeneratedContext, TakesOverThePageTable) {
  platform::EmbeddedPageTable pages;
  pages.emplace("/only.html", platform::EmbeddedPage{{}, "text/html"});
  // Passed without a move, so the local table keeps its entry for the comparison below.
  const auto context = config::make_generated_context(pages);
  EXPECT_EQ(context.pages, pages);
}

TEST(PermissionCatalogue, NamesAreUniqueGroupColonOperation) {
  const auto operations = build().permissions.operations;
  ASSERT_FALSE(operations.empty());
  std::set<std::string> seen;
  for (const auto& name : operations) {
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    auto colon = name.find(':');
    // Must stop the test when there is no colon: npos + 1 wraps to 0, and the position checks
    // below would mean nothing.
    ASSERT_NE(colon, std::string::npos) << name;
    EXPECT_GT(colon, 0u) << name;
    // Needs at least one character after the colon: "window:" has its colon at 6 and size 7, and 7
    // < 7 fails.
    EXPECT_LT(colon + 1, name.size()) << name;
    EXPECT_TRUE(std::ranges::all_of(name, [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    })) << name;
    // The character check above lets colons through, so a name such as "a:b:c" is caught only
    // here.
    EXPECT_EQ(name.find(':', colon + 1), std::string::npos) << name;
  }
  for (const char* expected : {"window:minimize", "window:close", "window:set_size",
                               "webview:print", "link_opener:open", "deep_link:get_current"}) {
    EXPECT_TRUE(seen.contains(expected)) << expected;
  }
}

}  // namespace
