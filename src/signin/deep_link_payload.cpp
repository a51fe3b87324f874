#include "signin/deep_link_payload.h"

#include <nlohmann/json.hpp>
#include <string>

namespace signin {

namespace {

using nlohmann::json;

// Streams the payload through the library's tokenizer and takes exactly one
// flat array of strings: any other event stops the parse at once, so
// nesting depth and memory stay bounded whatever the payload holds.
class PayloadReader {
 public:
  std::vector<url::Url> links;

  bool null() { return false; }
  bool boolean(bool) { return false; }
  bool number_integer(json::number_integer_t) { return false; }
  bool number_unsigned(json::number_unsigned_t) { return false; }
  bool number_float(json::number_float_t, const json::string_t&) { return false; }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return false; }
  bool key(json::string_t&) { return false; }
  bool end_object() { return false; }

  bool start_array(std::size_t) {
    if (opened_) return false;
    opened_ = true;
    return true;
  }
  bool end_array() {
    closed_ = true;
    return true;
  }
  bool string(json::string_t& text) {
    if (!opened_ || closed_ || links.size() >= MaxDeepLinks) return false;
    auto address = url::parse(text);
    if (!address) return false;
    links.push_back(std::move(*address));
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool complete() const { return opened_ && closed_; }

 private:
  bool opened_ = false;
  bool closed_ = false;
};

}  // namespace

std::optional<std::vector<url::Url>> decode_deep_link_payload(std::string_view json_text) {
  if (json_text.size() > MaxDeepLinkPayloadBytes) return std::nullopt;
  // The library skips a leading byte order mark; only JSON white space may
  // surround the array.
  if (json_text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  PayloadReader reader;
  try {
    // strict: nothing but white space may follow the array.
    if (!json::sax_parse(json_text, &reader, json::input_format_t::json, /*strict=*/true))
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!reader.complete()) return std::nullopt;
  return std::move(reader.links);
}

}  // namespace signin
