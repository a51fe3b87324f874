/*
 * Recognizes and reads IPv4 addresses in the loose forms that URLs allow, with one to four parts
 * in decimal, octal or hexadecimal. ends_in_a_number tells the host parser whether a host has to
 * be an address, ipv4_parse then reads it into 32 bits or fails, and append_ipv4 writes those bits
 * as four decimal parts.
 */
#include "url/ipv4.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace url {

namespace {

// Values past 2^32 are clamped: any of them fails the range checks alike.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 32;

// The "IPv4 number parser".
std::optional<std::uint64_t> ipv4_number_parse(std::string_view input) {
  // Refuses an empty part, as in "1..2". A bare "0x" is not empty here and gives 0, since no
  // digits follow the prefix.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    // Clamping after each digit keeps the value from wrapping round 64 bits to a small number. The
    // loop still runs on, so a bad digit late in a long part is found.
    if (value < kTooLarge) value = value * radix + digit;
    value = std::min(value, kTooLarge);
  }
  return value;
}

// "1.2." gives "2", since one trailing dot is dropped; a lone "." sets `ok` to false.
std::string_view last_part(std::string_view input, bool& ok) {
  ok = true;
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) {
      ok = false;
      return {};
    }
    input.remove_suffix(1);
  }
  const auto dot = input.rfind('.');
  return dot == std::string_view::npos ? input : input.substr(dot + 1);
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  bool ok;
  const std::string_view last = last_part(input, ok);
  if (!ok || last.empty()) return false;
  bool digits = true;
  for (const char c : last) digits = digits && c >= '0' && c <= '9';
  // Digits alone are enough, even if they do not parse: "a.09" counts as numeric, and ipv4_parse
  // then refuses it.
  if (digits) return true;
  // Otherwise only the hexadecimal form "0x..." parses as a number.
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  return ipv4_number_parse(last).has_value();
}

std::optional<std::uint32_t> ipv4_parse(std::string_view input) {
  // Step 2: one trailing empty part is dropped.
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const auto dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Tested before storing, so a fifth part fails instead of writing past the array.
    if (count == numbers.size()) return std::nullopt;
    const auto number = ipv4_number_parse(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills all the bytes the others leave: with two parts it must be below 2^24, with
  // four below 256.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  // For "1.2.3" this adds 1 << 24 and 2 << 16 to 3, which is 1.2.0.3.
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    char digits[3];
    const auto [end, ec] = std::to_chars(digits, digits + 3, (address >> shift) & 0xFF);
    (void)ec;
    out.append(digits, static_cast<std::size_t>(end - digits));
    if (shift != 0) out.push_back('.');
  }
}

}  // namespace url
