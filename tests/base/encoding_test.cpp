// base64url, SHA-256 and the operating system's random bytes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/base64url.h"
#include "base/random_bytes.h"
#include "base/sha256.h"

namespace {

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string hex(const base::Sha256Digest& digest) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : digest) {
    // High half first, so 0x0A becomes "0a" and keeps its leading zero.
    out += Digits[b >> 4];
    out += Digits[b & 0xF];
  }
  return out;
}

TEST(Base64Url, Rfc4648VectorsWithoutPadding) {
  // RFC 4648, section 10, with the "=" padding removed.
  static const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
  };
  // Lengths 0 to 6 cover each remainder by 3: one byte left over gives two characters, two give
  // three.
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(base::base64url_encode(bytes_of(input)), expected) << input;
  }
}

TEST(Base64Url, UsesTheUrlSafeAlphabet) {
  // 0xFB 0xFF 0xBF gives "+/+/" in standard base64.
  const std::array<std::uint8_t, 3> bytes{0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base::base64url_encode(bytes), "-_-_");
  const std::array<std::uint8_t, 2> two{0xFF, 0xFF};
  // The 16 bits split into 63, 63 and four bits padded with two zeros, 60, which the alphabet
  // writes as "8".
  EXPECT_EQ(base::base64url_encode(two), "__8");
}

// The 56-byte text leaves no room in its 64-byte block for the padding's 9 bytes or more, so it
// needs a second one; the million bytes fill 15625 blocks exactly.
TEST(Sha256, FipsVectors) {
  static const std::pair<std::string, std::string_view> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(hex(base::sha256(input)), expected) << input.substr(0, 20);
  }
}

TEST(OsRandomBytes, FillsBuffersOfEverySize) {
  // Size 0 must succeed as well. Two single random bytes agree once in 256 draws on average, which
  // is why that size is left out of the comparison.
  for (const std::size_t size : {0u, 1u, 32u, 4096u}) {
    std::vector<std::uint8_t> first(size, 0);
    std::vector<std::uint8_t> second(size, 0);
    ASSERT_TRUE(base::os_random_bytes(first));
    ASSERT_TRUE(base::os_random_bytes(second));
    // Two draws of 32 bytes or more agreeing would mean the buffer was not filled.
    if (size >= 32) {
      EXPECT_NE(first, second) << size;
    }
  }
}

}  // namespace
