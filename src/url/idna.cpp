/*
 * Converts a domain to the ASCII form used in a serialized host. ASCII input is lower-cased
 * without touching ICU; other input first gets the newer mappings and then goes through one shared
 * ICU converter. A result is given only when ICU reports neither a failing status nor an error
 * outside kIgnoredErrors.
 */
#include "url/idna.h"

#include <unicode/uidna.h>

#include <memory>

#include "url/idna_mapping_update.h"
#include "url/utf8.h"

namespace url {

namespace {

struct Uts46Closer {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Errors that the options above switch off: ICU reports them regardless.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The ICU object is immutable once opened and safe to share between
// threads; opening it costs far more than a conversion.
const UIDNA* uts46() {
  // Opened once, on first use. A failed opening is kept as null, so from then on every non-ASCII
  // domain is refused while ASCII ones still convert.
  static const std::unique_ptr<UIDNA, Uts46Closer> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, Uts46Closer>(idna);
  }();
  return instance.get();
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (is_ascii(domain)) {
    std::string out(domain);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string updated;
  if (apply_newer_idna_mappings(domain, updated)) domain = updated;
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > 0x7FFFFFFF) return std::nullopt;
  // A first guess at the size: the 7 bytes of "bücher" get a 30-byte buffer, ample for
  // "xn--bcher-kva".
  std::string out((domain.size() * 2) + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second attempt has exactly enough room.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // ICU reports a bad label in info.errors while the status still says success, so both must be
    // looked at.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace url
