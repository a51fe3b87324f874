// The file, path, query and fragment states of the basic URL parser.
#include <algorithm>
#include <string>

#include "url/host.h"
#include "url/parser.h"
#include "url/path_util.h"
#include "url/percent_encoding.h"

namespace url {

// Without a leading slash, the input is resolved against a base whose scheme is "file". Where the
// base path is followed by more input, p_ stays on the current character, because it belongs to
// the first segment that path() reads.
Parser::State Parser::file() {
  const int c = at(p_);
  if (c == '/' || c == '\\') {
    ++p_;
    return State::kFileSlash;
  }
  if (base_ != nullptr && base_->scheme() == "file") {
    if (c == '?') {
      copy_base_path();
      ++p_;
      return State::kQuery;
    }
    if (c == '#') {
      copy_base_query();
      ++p_;
      return State::kFragment;
    }
    if (c == -1) {
      copy_base_query();
      return State::kDone;
    }
    copy_base_path();
    // A drive letter in the input discards the whole copied path. Otherwise only the last segment
    // goes: "c" against "/a/b" leaves "/a", and path() then makes it "/a/c".
    if (!starts_with_windows_drive_letter(in_.substr(p_))) {
      shorten_path();
    } else {
      url_.href_.resize(url_.path_start_);
    }
    return State::kPath;
  }
  begin_empty_host();
  return State::kPath;
}

Parser::State Parser::file_slash() {
  const int c = at(p_);
  if (c == '/' || c == '\\') {
    ++p_;
    return State::kFileHost;
  }
  if (base_ != nullptr && base_->scheme() == "file") {
    copy_base_authority();
    const std::string_view base_path = base_->path();
    // One leading slash drops the base path but keeps its drive: "/y" against "/C:/x" gives
    // "/C:/y". The fourth character must be a slash or absent, so a first segment such as "C:x"
    // does not count as a drive.
    if (!starts_with_windows_drive_letter(in_.substr(p_)) && base_path.size() >= 3 &&
        is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
        (base_path.size() == 3 || base_path[3] == '/')) {
      url_.href_.append(base_path.substr(0, 3));
    }
  } else {
    begin_empty_host();
  }
  return State::kPath;
}

Parser::State Parser::file_host() {
  std::size_t end = p_;
  for (; end < in_.size(); ++end) {
    const int c = at(end);
    if (c == '/' || c == '\\' || c == '?' || c == '#') break;
  }
  const std::string_view buffer = in_.substr(p_, end - p_);
  // p_ has not moved yet, so when the check below finds a drive letter, path() reads those
  // characters again as its first segment and turns "C|" into "C:".
  begin_empty_host();
  // A drive letter here is the path's first segment, not a host.
  if (is_windows_drive_letter(buffer)) return State::kPath;
  if (!buffer.empty()) {
    if (!append_parsed_host(url_.href_, buffer, false)) return State::kFailure;
    if (std::string_view(url_.href_).substr(url_.host_start_) == "localhost")
      url_.href_.resize(url_.host_start_);
    // Both offsets are taken after the possible cut; taken earlier, they would point past the
    // shortened buffer.
    url_.host_end_ = url_.path_start_ = size();
  }
  p_ = end;
  return State::kPathStart;
}

Parser::State Parser::path_start() {
  const int c = at(p_);
  url_.path_start_ = size();
  if (url_.special_) {
    if (c == '/' || c == '\\') ++p_;
    return State::kPath;
  }
  if (c == '?') {
    ++p_;
    return State::kQuery;
  }
  if (c == '#') {
    ++p_;
    return State::kFragment;
  }
  if (c != -1) {
    if (c == '/') ++p_;
    return State::kPath;
  }
  return State::kDone;
}

// Drops the last segment, but never the drive letter of a file URL.
void Parser::shorten_path() {
  const std::string_view path = std::string_view(url_.href_).substr(url_.path_start_);
  if (file_ && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) return;
  const std::size_t slash = path.rfind('/');
  // "/a/b" becomes "/a" and "/a" becomes empty. An empty path has no slash to cut at, so extra
  // ".." segments stop at the root.
  if (slash != std::string_view::npos) url_.href_.resize(url_.path_start_ + slash);
}

// Each pass writes "/" and one encoded segment, then inspects the written text. That works for dot
// segments because kPathSet contains neither "." nor "%", so "%2e" arrives unchanged.
Parser::State Parser::path() {
  for (;;) {
    const std::uint32_t segment_start = size();
    url_.href_.push_back('/');
    std::size_t end = p_;
    for (; end < in_.size(); ++end) {
      const int c = at(end);
      if (c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) break;
    }
    append_percent_encoded(url_.href_, in_.substr(p_, end - p_), kPathSet);
    const std::string_view segment = std::string_view(url_.href_).substr(segment_start + 1);
    const int c = at(end);
    const bool slash = is_slash(c);
    // For ".." at the end after "/a/b", the segment is removed, shorten_path() leaves "/a" and the
    // added slash gives "/a/". If a slash follows in the input, the next pass writes it. The
    // segment view points into href_, so it must not be read once a branch has changed the buffer.
    if (is_double_dot_segment(segment)) {
      url_.href_.resize(segment_start);
      shorten_path();
      if (!slash) url_.href_.push_back('/');
    } else if (is_single_dot_segment(segment)) {
      url_.href_.resize(segment_start);
      if (!slash) url_.href_.push_back('/');
    } else if (file_ && segment_start == url_.path_start_ && is_windows_drive_letter(segment)) {
      // segment_start is the index of the "/", so +2 is the character after the letter.
      url_.href_[segment_start + 2] = ':';
    }
    p_ = end + 1;
    if (slash) continue;
    // This must come before query() or fragment() records its offset: inserting or erasing the
    // marker shifts the text behind it, and only path_start_ is adjusted.
    fix_path_marker();
    if (c == '?') return State::kQuery;
    if (c == '#') return State::kFragment;
    return State::kDone;
  }
}

// A URL without a host whose path starts with an empty segment gets "/."
// before the path, so that its serialization does not read as "//host".
void Parser::fix_path_marker() {
  if (url_.has_host_ || url_.opaque_path_) return;
  const std::string_view path = std::string_view(url_.href_).substr(url_.path_start_);
  const bool needed = path.size() >= 2 && path[0] == '/' && path[1] == '/';
  // scheme_end_ is the index of the ":", so a path without host or marker starts at +1 and one
  // behind "/." at +3.
  const bool present = url_.path_start_ == url_.scheme_end_ + 3;
  if (needed && !present) {
    url_.href_.insert(url_.path_start_, "/.");
    url_.path_start_ += 2;
  } else if (!needed && present) {
    url_.href_.erase(url_.path_start_ - 2, 2);
    url_.path_start_ -= 2;
  }
}

Parser::State Parser::opaque_path() {
  url_.path_start_ = size();
  std::size_t end = p_;
  while (end < in_.size() && in_[end] != '?' && in_[end] != '#') ++end;
  // A space right before the query or fragment is encoded, so that a
  // serialized opaque path never ends in a space.
  const bool encode_last_space = end < in_.size() && end > p_ && in_[end - 1] == ' ';
  // The base set leaves spaces alone, so only the held-back last one is encoded: "x  " before "?"
  // becomes "x %20".
  append_percent_encoded(url_.href_, in_.substr(p_, end - p_ - (encode_last_space ? 1 : 0)),
                         kC0ControlSet);
  if (encode_last_space) url_.href_.append("%20");
  const int c = at(end);
  p_ = end + 1;
  if (c == '?') return State::kQuery;
  if (c == '#') return State::kFragment;
  return State::kDone;
}

Parser::State Parser::query() {
  // Without a "#", find() returns npos and min() turns that into the end of input.
  const std::size_t end = std::min(in_.find('#', p_), in_.size());
  url_.query_start_ = size();
  url_.href_.push_back('?');
  // In a special URL the apostrophe is encoded as well: "a'b" becomes "a%27b".
  append_percent_encoded(url_.href_, in_.substr(p_, end - p_),
                         url_.special_ ? kSpecialQuerySet : kQuerySet);
  p_ = end + 1;
  return end < in_.size() ? State::kFragment : State::kDone;
}

// A "#" with nothing after it still sets fragment_start_, so Url::fragment() returns "" and not
// nullopt.
Parser::State Parser::fragment() {
  url_.fragment_start_ = size();
  url_.href_.push_back('#');
  if (p_ < in_.size()) append_percent_encoded(url_.href_, in_.substr(p_), kFragmentSet);
  return State::kDone;
}

}  // namespace url
