/*
 * Checks the pages built into the program against their sources. Each embedded page is
 * decompressed and compared with its source file after the same placeholder substitution is done
 * here. A second test looks at the index page's markup alone.
 */
#include "config/embedded_pages.h"

#include <gtest/gtest.h>

#include "config/build_config.h"
#include "page_text.h"

namespace {

using content_test::decompress;
using content_test::read_file;
using content_test::replace_all;

// Each page is the file of ui/ with the shell command host filled in, and
// nothing else changed.
TEST(EmbeddedPages, DecompressToTheFilledInFiles) {
  static const struct {
    const char* path;
    const char* file;
  } pages[] = {{"/index.html", "index.html"},
               {"/waiting.html", "waiting.html"},
               {"/error.html", "error.html"}};

  const auto table = config::make_embedded_pages();
  // Together with the lookups below, an equal size means the table holds these three paths and no
  // others.
  EXPECT_EQ(table.size(), std::size(pages));
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    auto found = table.find(page.path);
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->second.mime_type, "text/html");
    const std::string source = read_file(std::string(PLOTVANE_UI_DIR) + "/" + page.file);
    // An unreadable file also reads as empty, so this stops a wrong path from showing up as a text
    // mismatch.
    ASSERT_FALSE(source.empty());
    const auto text = decompress(found->second.brotli);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, replace_all(source, "@SHELL_COMMAND_HOST@", config::ShellCommandHost));
    // Stricter than looking for the placeholder: a page may contain no @ at all, so an @media rule
    // would fail here.
    EXPECT_EQ(text->find('@'), std::string::npos) << "a placeholder was left";
    // Stored compressed, not as text.
    EXPECT_LT(found->second.brotli.size(), text->size());
  }
}

TEST(EmbeddedPages, IndexPageIsBlankAndTitled) {
  const auto text = decompress(config::make_embedded_pages().at("/index.html").brotli);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("<!doctype html>", 0), 0u);
  EXPECT_NE(text->find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(text->find("<title>Plotvane</title>"), std::string::npos);
  // Left without the closing bracket so that a tag with attributes is caught too.
  EXPECT_EQ(text->find("<body"), std::string::npos);
  EXPECT_EQ(text->find("<script"), std::string::npos);
}

}  // namespace
