/*
 * Feeds the input to a streaming decoder and collects the output in 16 KiB rounds, giving it back
 * only when the stream ends exactly where the input does and within the limit.
 */
#include "platform/web/brotli.h"

#include <brotli/decode.h>

#include <memory>

namespace platform {

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t limit) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  std::uint8_t chunk[16384];
  for (;;) {
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    // Checked after the append, so the string can pass the limit by at most one chunk before the
    // call gives up; exactly `limit` bytes are accepted.
    if (out.size() > limit) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return avail_in == 0 ? std::optional(out) : std::nullopt;
    // Each round either fills the chunk or consumes input; out of input
    // means a truncated stream.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace platform
