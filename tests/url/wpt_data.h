// Reads the web-platform-tests URL data in place and hands each input out
// in a buffer of exactly its size, so that AddressSanitizer sees any read
// past the end.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url_test {

class ExactCopy {
 public:
  explicit ExactCopy(std::string_view text) : data_(new char[text.size()]), size_(text.size()) {
    if (size_ != 0) std::memcpy(data_.get(), text.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

inline std::optional<url::Url> parse_exact(std::string_view input, const url::Url* base = nullptr) {
  const ExactCopy copy(input);
  return url::parse(copy.view(), base);
}

// Some inputs hold unpaired UTF-16 surrogates, which UTF-8 cannot carry.
// A browser turns them into U+FFFD before its URL parser sees them (the
// USVString conversion); the same is done to their escapes here.
inline std::string replace_lone_surrogates(std::string text) {
  const auto surrogate_at = [&](std::size_t i, char lo, char hi) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' &&
           (text[i + 2] == 'd' || text[i + 2] == 'D') &&
           std::tolower(static_cast<unsigned char>(text[i + 3])) >= lo &&
           std::tolower(static_cast<unsigned char>(text[i + 3])) <= hi;
  };
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (surrogate_at(i, '8', 'b') && surrogate_at(i + 6, 'c', 'f')) {
      i += 11;
    } else if (surrogate_at(i, '8', 'f')) {
      text.replace(i, 6, "\\ufffd");
      i += 5;
    } else {
      ++i;  // whatever is escaped, it is not the start of another escape
    }
  }
  return text;
}

// nullopt when the data folder or the file is absent.
inline std::optional<nlohmann::json> load_wpt(const char* file) {
  const std::filesystem::path path = std::filesystem::path(PLOTVANE_WPT_URL_DATA) / file;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(replace_lone_surrogates(std::move(text)));
}

// In CI the data must be there: a missing folder would otherwise pass as
// a run of skipped conformance tests.
inline bool data_required() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace url_test

// Skips the test when the data is not there; fails instead under CI=true.
#define LOAD_WPT_DATA(var, file)                                                              \
  const auto var##_loaded = ::url_test::load_wpt((file));                                     \
  if (!var##_loaded && ::url_test::data_required())                                           \
    FAIL() << "no " << (file) << " in " PLOTVANE_WPT_URL_DATA << " (required under CI=true)"; \
  if (!var##_loaded) GTEST_SKIP() << "no " << (file) << " in " PLOTVANE_WPT_URL_DATA;         \
  const nlohmann::json& var = *var##_loaded  // NOLINT(bugprone-macro-parentheses): names it
