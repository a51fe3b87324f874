/*
 * Runs the embedded pages through serve_asset and checks which page, if any, a URI gets. The host
 * decides first: a URI whose host is not exactly localhost gets no response. After that the path
 * picks a page, and a path that names none falls back to the index. Pages are stored
 * Brotli-compressed, so a response also depends on decompression, which the last test checks
 * directly.
 */
#include "platform/web/asset_scheme.h"

#include <gtest/gtest.h>

#include "config/build_config.h"
#include "config/embedded_pages.h"
#include "platform/web/brotli.h"
#include "support/ui_page.h"

namespace {

// Adds no slash of its own, so an empty path gives a URI that ends at the host.
std::string at(std::string_view path) {
  return std::string(config::LocalAssetScheme) + "://localhost" + std::string(path);
}

TEST(AssetScheme, ServesEachPageTextAsUtf8Html) {
  auto pages = config::make_embedded_pages();
  for (const char* name : {"index.html", "waiting.html"}) {
    auto response = platform::serve_asset(pages, at(std::string("/") + name));
    ASSERT_TRUE(response) << name;
    EXPECT_EQ(response->body, test_support::expected_ui_page(name)) << name;
    EXPECT_EQ(response->content_type, "text/html; charset=utf-8");
  }
}

TEST(AssetScheme, PathsNamingNoPageGetTheIndex) {
  auto pages = config::make_embedded_pages();
  const std::string index = test_support::expected_ui_page("index.html");
  // Names match whole and by case: "/WAITING.HTML" and "/waiting.html/" both get the index, not
  // the waiting page.
  for (const char* path : {"", "/", "/nothing", "/waiting.html/", "/WAITING.HTML",
                           "/ui/waiting.html", "/index.html?x=1", "/waiting.html%00"}) {
    auto response = platform::serve_asset(pages, at(path));
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->body, index) << path;
  }
  // A query or fragment does not change which page a path names.
  auto waiting = platform::serve_asset(pages, at("/waiting.html?a#b"));
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->body, test_support::expected_ui_page("waiting.html"));
}

TEST(AssetScheme, OnlyLocalhostIsServed) {
  auto pages = config::make_embedded_pages();
  const std::string scheme(config::LocalAssetScheme);
  for (const std::string& uri :
       {scheme + "://evil.example/index.html", scheme + "://localhost.evil/index.html",
        scheme + "://localhost:8080/index.html", scheme + "://user@localhost/index.html",
        scheme + ":///index.html", scheme + ":index.html", std::string("not a uri")})
    EXPECT_FALSE(platform::serve_asset(pages, uri)) << uri;
}

TEST(AssetScheme, PageThatDoesNotDecompressIsNotServed) {
  // The path is in the table, so the lookup succeeds and only decompression can fail; no index is
  // served instead.
  static const std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x42};
  const platform::EmbeddedPageTable pages{
      {"/index.html", platform::EmbeddedPage{garbage, "text/html"}}};
  EXPECT_FALSE(platform::serve_asset(pages, at("/index.html")));
}

TEST(Brotli, RefusesTruncatedStreamsAndOutputOverTheLimit) {
  auto pages = config::make_embedded_pages();
  auto compressed = pages.at("/waiting.html").brotli;
  auto whole = platform::brotli_decompress(compressed);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(platform::brotli_decompress(compressed.first(compressed.size() / 2)));
  // The limit is inclusive: one byte below the full size refuses, the exact size passes.
  EXPECT_FALSE(platform::brotli_decompress(compressed, whole->size() - 1));
  EXPECT_TRUE(platform::brotli_decompress(compressed, whole->size()));
}

}  // namespace
