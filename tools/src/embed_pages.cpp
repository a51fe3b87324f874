// Build-time tool: compresses the shell's own pages with brotli and writes
// a C++ source holding them as constant byte arrays, together with
// config::make_embedded_pages().
//
//   plotvane_embed_pages <output.cpp> </path>=<file> ...
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Page {
  std::string path;
  std::string mime_type;
  std::string text;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "plotvane_embed_pages: %s\n", message.c_str());
  std::exit(1);
}

std::string mime_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
  };
  for (const auto& [suffix, type] : types) {
    if (path.size() > suffix.size() && path.ends_with(suffix)) {
      return std::string(type);
    }
  }
  fail("no known media type for " + std::string(path));
}

// The path goes into a C++ string literal; keep it to plain URL path text.
bool is_plain_path(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') {
    return false;
  }
  return std::ranges::all_of(path, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '-' || c == '_';
  });
}

std::string read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fail("cannot read " + file);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data())) {
    fail("brotli compression failed");
  }
  out.resize(size);
  return out;
}

void write_array(std::ostringstream& out, std::size_t index,
                 const std::vector<std::uint8_t>& bytes) {
  out << "constexpr std::uint8_t page_" << index << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ");
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << hex;
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fail("usage: plotvane_embed_pages <output.cpp> </path>=<file> ...");
  }
  std::vector<Page> pages;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto equals = arg.find('=');
    if (equals == std::string_view::npos) {
      fail("expected </path>=<file>, got " + std::string(arg));
    }
    const std::string path(arg.substr(0, equals));
    if (!is_plain_path(path)) {
      fail("not a plain page path: " + path);
    }
    pages.push_back({path, mime_type_for(path), read_file(std::string(arg.substr(equals + 1)))});
  }

  std::ostringstream out;
  out << "// Generated at build time by plotvane_embed_pages: do not edit.\n"
         "#include \"config/embedded_pages.h\"\n\n"
         "#include <cstdint>\n\n"
         "namespace config {\n"
         "namespace {\n\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "// " << pages[i].path << ", " << pages[i].text.size() << " bytes uncompressed\n";
    write_array(out, i, compress(pages[i].text));
    out << "\n";
  }
  out << "}  // namespace\n\n"
         "platform::EmbeddedPageTable make_embedded_pages() {\n"
         "  platform::EmbeddedPageTable pages;\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "  pages.emplace(\"" << pages[i].path << "\", platform::EmbeddedPage{page_" << i
        << ", \"" << pages[i].mime_type << "\"});\n";
  }
  out << "  return pages;\n"
         "}\n\n"
         "}  // namespace config\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file.flush()) {
    fail(std::string("cannot write ") + argv[1]);
  }
  return 0;
}
