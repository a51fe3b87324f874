// Helpers for the tests of the shell's own web content.
#pragma once

#include <brotli/decode.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace content_test {

// A file that cannot be opened gives an empty string, so callers that need content must check for
// it.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // Advances by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A page as served where the user's language has no catalogue: its words
// ({{...}}) in English, its root element's language and direction
// ({{=lang}}, {{=dir}}) English's.
inline std::string in_english(std::string page) {
  page = replace_all(replace_all(std::move(page), "{{=lang}}", "en"), "{{=dir}}", "ltr");
  for (auto open = page.find("{{"); open != std::string::npos; open = page.find("{{", open)) {
    auto close = page.find("}}", open);
    if (close == std::string::npos) break;
    page.erase(close, 2);
    page.erase(open, 2);
  }
  return page;
}

// The whole stream, or nothing if it is not one complete brotli stream.
inline std::optional<std::string> decompress(std::span<const std::uint8_t> brotli) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  std::size_t available_in = brotli.size();
  const std::uint8_t* next_in = brotli.data();
  // Starts as "needs more output" so that the loop runs at least once, even for empty input.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buffer[4096];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    // The decoder lowers available_out by what it wrote, so the difference is the filled part of
    // the buffer.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated stream ends the loop asking for more input and is rejected here; leftover input
  // means bytes follow the stream's end, which is rejected as well.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace content_test
