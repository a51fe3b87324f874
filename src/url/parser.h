// The basic URL parser (WHATWG URL Standard, 4.4), without state override.
//
// The states keep the standard's names. Instead of collecting each
// component in a buffer of its own, the parser appends the serialized form
// straight to the URL's one buffer and records where each component starts:
// the components arrive in the order the serializer writes them, and what a
// relative reference takes from its base is always a prefix of the base's
// serialization. A state that the standard runs code point by code point
// over a buffer (authority, host, path segment, query, fragment) takes its
// whole run of input at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "url/url.h"

namespace url {

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  std::optional<Url> run();

 private:
  enum class State {
    kSchemeStart,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
    kDone,
    kFailure,
  };

  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : -1; }
  bool is_slash(int c) const { return c == '/' || (url_.special_ && c == '\\'); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(url_.href_.size()); }

  State scheme_start();
  State no_scheme();
  State relative();
  State relative_slash();
  State authority();
  State host();
  State port();
  State file();
  State file_slash();
  State file_host();
  State path_start();
  State path();
  State opaque_path();
  State query();
  State fragment();

  void set_scheme(std::string_view lowercase_scheme);
  void copy_base(std::uint32_t end);
  void copy_base_scheme() { copy_base(base_->scheme_end_ + 1); }
  void copy_base_authority() {
    copy_base(base_->has_host_ ? base_->path_start_ : base_->scheme_end_ + 1);
  }
  void copy_base_path() {
    copy_base(base_->path_end());
    url_.path_start_ = base_->path_start_;
  }
  void copy_base_query() {
    copy_base(base_->fragment_start_ != Url::npos
                  ? base_->fragment_start_
                  : static_cast<std::uint32_t>(base_->href_.size()));
    url_.path_start_ = base_->path_start_;
    url_.query_start_ = base_->query_start_;
  }
  void begin_empty_host();
  void shorten_path();
  void fix_path_marker();

  std::string_view in_;
  const Url* base_;
  Url url_;
  std::size_t p_ = 0;  // the standard's pointer
  bool file_ = false;
  std::optional<unsigned> default_port_;
};

}  // namespace url
