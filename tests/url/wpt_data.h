// Reads the web-platform-tests URL data in place and hands each input out
// in a buffer of exactly its size, so that AddressSanitizer sees any read
// past the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// nullopt when the data folder or the file is absent.
inline std::optional<nlohmann::json> load_wpt(const char* file) {
  const std::filesystem::path path = std::filesystem::path(PLOTVANE_WPT_URL_DATA) / file;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return nlohmann::json::parse(in);
}

}  // namespace url_test

// Skips the test when the data is not there.
#define LOAD_WPT_OR_SKIP(var, file)                                           \
  const auto var##_loaded = ::url_test::load_wpt(file);                       \
  if (!var##_loaded) GTEST_SKIP() << "no " << file << " in " PLOTVANE_WPT_URL_DATA; \
  const nlohmann::json& var = *var##_loaded
