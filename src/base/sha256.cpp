/*
 * Hashes the whole input in one call through a GLib checksum that lives only for that call, and
 * throws std::runtime_error when no full digest can be had.
 */
#include "base/sha256.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace base {

namespace {
struct ChecksumFree {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
}  // namespace

Sha256Digest sha256(std::string_view data) {
  const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  if (!checksum) throw std::runtime_error("SHA-256 is not available");
  // g_checksum_update takes a signed length: feed very large inputs in pieces.
  constexpr std::size_t Piece = std::size_t{1} << 30;
  // Empty input skips the loop and yields the digest of zero bytes.
  for (std::size_t at = 0; at < data.size(); at += Piece) {
    const std::size_t n = std::min(Piece, data.size() - at);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(data.data() + at),
                      static_cast<gssize>(n));
  }
  Sha256Digest digest{};
  // GLib reads this as the buffer's capacity and overwrites it with the count written, hence the
  // comparison afterwards.
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  if (length != digest.size()) throw std::runtime_error("SHA-256 digest has the wrong length");
  return digest;
}

}  // namespace base
