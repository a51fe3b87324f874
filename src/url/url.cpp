/*
 * Reads the components of a parsed URL out of one serialized string. Parser, a friend of the
 * class, fills the offsets, and the component accessors cut views with them without copying. Those
 * views are valid only while the Url lives and its buffer is unchanged.
 */
#include "url/url.h"

namespace url {

std::string_view Url::href() const { return href_; }

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::username() const {
  return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const {
  return std::string_view(href_).substr(password_start_, password_end_ - password_start_);
}

std::optional<std::string_view> Url::host() const {
  // The offsets cannot tell a null host from an empty one, since both give a zero-length range;
  // the flag does.
  if (!has_host_) return std::nullopt;
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const { return port_; }

// The query stands before the fragment, so its start is tested first.
std::uint32_t Url::path_end() const {
  if (query_start_ != npos) return query_start_;
  if (fragment_start_ != npos) return fragment_start_;
  return static_cast<std::uint32_t>(href_.size());
}

// A "/." marker is left out, because fix_path_marker() moves path_start_ behind it.
std::string_view Url::path() const {
  return std::string_view(href_).substr(path_start_, path_end() - path_start_);
}

std::optional<std::string_view> Url::query() const {
  if (query_start_ == npos) return std::nullopt;
  const std::uint32_t end =
      fragment_start_ != npos ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
  // In "a:b?q#f" the query starts at 3 and the fragment at 5, so one character is taken from index
  // 4.
  return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == npos) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string_view Url::href_without_fragment() const {
  return std::string_view(href_).substr(0,
                                        fragment_start_ != npos ? fragment_start_ : href_.size());
}

bool Url::has_opaque_path() const { return opaque_path_; }

bool Url::is_special() const { return special_; }

}  // namespace url
