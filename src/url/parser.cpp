// The parser's driver and the states up to the host and port; the file,
// path, query and fragment states are in parser_path.cpp.
#include "url/parser.h"

#include <algorithm>
#include <string>

#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/scheme.h"
#include "url/utf8.h"

namespace url {

namespace {

// Inputs beyond this are refused so that every offset fits in 32 bits
// even after percent-encoding tripled them (and a base's prefix came first).
constexpr std::size_t kMaxInput = std::size_t{1} << 28;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The cast matters where char is signed: a byte from 0x80 up would be negative and count as a
// space.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Derives the flags the states branch on. Must run before any test of special_ or default_port_,
// and again whenever the scheme is replaced; the name is compared as it stands, hence lower case.
void Parser::set_scheme(std::string_view lowercase_scheme) {
  const SchemeInfo info = scheme_info(lowercase_scheme);
  url_.special_ = info.special;
  default_port_ = info.default_port;
  file_ = lowercase_scheme == "file";
}

// Takes the base's serialization up to `end` with the components in it.
void Parser::copy_base(std::uint32_t end) {
  // Needs a base. The copy starts at offset 0, so the base's offsets stay right for the new
  // string.
  url_.href_.assign(base_->href_, 0, end);
  url_.scheme_end_ = base_->scheme_end_;
  url_.username_start_ = base_->username_start_;
  url_.username_end_ = base_->username_end_;
  url_.password_start_ = base_->password_start_;
  url_.password_end_ = base_->password_end_;
  url_.host_start_ = base_->host_start_;
  url_.host_end_ = base_->host_end_;
  url_.has_host_ = end > base_->scheme_end_ + 1 && base_->has_host_;
  url_.port_ = url_.has_host_ ? base_->port_ : std::nullopt;
  // Offsets past the cut would point outside the string: when only "http:" is kept, they all
  // collapse to 5, where the path starts.
  if (!url_.has_host_) {
    const std::uint32_t after_scheme = base_->scheme_end_ + 1;
    url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ =
        after_scheme;
    url_.host_start_ = url_.host_end_ = after_scheme;
  }
  // Right when the copy stops before the path. copy_base_path and copy_base_query keep the base's
  // path and so overwrite this afterwards.
  url_.path_start_ = size();
  url_.query_start_ = Url::npos;
  url_.fragment_start_ = Url::npos;
  url_.opaque_path_ = base_->opaque_path_ && end >= base_->path_end();
  set_scheme(base_->scheme());
}

// A file URL's host is the empty string unless one is given.
void Parser::begin_empty_host() {
  url_.href_.append("//");
  url_.has_host_ = true;
  // For "file:" the slashes bring the size to 7, and the empty credentials, host and path start
  // all share that offset.
  url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ = size();
  url_.host_start_ = url_.host_end_ = url_.path_start_ = size();
}

std::optional<Url> Parser::run() {
  // Even if each input byte were invalid and became a three-byte U+FFFD, then nine bytes of
  // escapes, 9 * 2^28 plus the base's 2^30 stays below 2^32.
  if (in_.size() > kMaxInput || (base_ != nullptr && base_->href_.size() > kMaxInput * 4))
    return std::nullopt;
  while (!in_.empty() && is_c0_or_space(in_.front())) in_.remove_prefix(1);
  while (!in_.empty() && is_c0_or_space(in_.back())) in_.remove_suffix(1);
  std::string cleaned;
  // One branch-free pass (it vectorises) finds whether the input needs the
  // slow treatment: a byte up to CR may be a tab or newline, and a byte from
  // 0x80 up may start invalid UTF-8.
  unsigned low = 0;
  unsigned high = 0;
  for (const char c : in_) {
    const auto b = static_cast<unsigned char>(c);
    low |= b <= '\r' ? 1u : 0u;
    high |= b >= 0x80 ? 1u : 0u;
  }
  if (low != 0 && in_.find_first_of("\t\n\r") != std::string_view::npos) {
    cleaned.reserve(in_.size());
    for (const char c : in_) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    // From here in_ views a local string, so the parser is good for one run only.
    in_ = cleaned;
  }
  if (high != 0 && !is_valid_utf8(in_)) {
    // in_ may view cleaned itself; the decoded string is complete before the assignment replaces
    // that storage.
    cleaned = utf8_decode_lossy(in_);
    in_ = cleaned;
  }
  url_.href_.reserve(in_.size() + (in_.size() / 4) + 16);

  State state = State::kSchemeStart;
  // Each state moves the pointer forward or hands over to a later state;
  // the states that go back (no scheme, relative) run at most once each.
  for (int steps = 0; steps < 64; ++steps) {
    switch (state) {
      case State::kSchemeStart:
        state = scheme_start();
        break;
      case State::kNoScheme:
        state = no_scheme();
        break;
      case State::kSpecialRelativeOrAuthority:
        if (at(p_) == '/' && at(p_ + 1) == '/') {
          p_ += 2;
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else {
          state = State::kRelative;
        }
        break;
      case State::kPathOrAuthority:
        if (at(p_) == '/') {
          ++p_;
          state = State::kAuthority;
        } else {
          state = State::kPath;
        }
        break;
      case State::kRelative:
        state = relative();
        break;
      case State::kRelativeSlash:
        state = relative_slash();
        break;
      case State::kSpecialAuthoritySlashes:
        if (at(p_) == '/' && at(p_ + 1) == '/') p_ += 2;
        state = State::kSpecialAuthorityIgnoreSlashes;
        break;
      case State::kSpecialAuthorityIgnoreSlashes:
        while (at(p_) == '/' || at(p_) == '\\') ++p_;
        state = State::kAuthority;
        break;
      case State::kAuthority:
        state = authority();
        break;
      case State::kHost:
        state = host();
        break;
      case State::kPort:
        state = port();
        break;
      case State::kFile:
        state = file();
        break;
      case State::kFileSlash:
        state = file_slash();
        break;
      case State::kFileHost:
        state = file_host();
        break;
      case State::kPathStart:
        state = path_start();
        break;
      case State::kPath:
        state = path();
        break;
      case State::kOpaquePath:
        state = opaque_path();
        break;
      case State::kQuery:
        state = query();
        break;
      case State::kFragment:
        state = fragment();
        break;
      case State::kDone:
        return std::move(url_);
      case State::kFailure:
        return std::nullopt;
    }
  }
  // Reached only when 64 turns pass without an end state, so a cycle between states fails instead
  // of hanging.
  return std::nullopt;
}

Parser::State Parser::scheme_start() {
  if (!is_alpha(at(0))) return State::kNoScheme;
  std::size_t end = 1;
  while (is_alpha(at(end)) || is_digit(at(end)) || at(end) == '+' || at(end) == '-' ||
         at(end) == '.')
    ++end;
  if (at(end) != ':') return State::kNoScheme;
  url_.href_.append(in_.substr(0, end));
  for (char& c : url_.href_) c = lower(c);
  url_.scheme_end_ = size();
  url_.href_.push_back(':');
  url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ = size();
  url_.host_start_ = url_.host_end_ = url_.path_start_ = size();
  set_scheme(url_.scheme());
  p_ = end + 1;
  // file is special too, so it has to be tested first.
  if (file_) return State::kFile;
  if (url_.special_) {
    if (base_ != nullptr && base_->scheme() == url_.scheme())
      return State::kSpecialRelativeOrAuthority;
    return State::kSpecialAuthoritySlashes;
  }
  if (at(p_) == '/') {
    ++p_;
    return State::kPathOrAuthority;
  }
  url_.opaque_path_ = true;
  return State::kOpaquePath;
}

Parser::State Parser::no_scheme() {
  p_ = 0;
  const int c = at(p_);
  // A base with an opaque path, such as "mailto:a", can take nothing but a fragment.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return State::kFailure;
  if (base_->opaque_path_) {
    copy_base_query();
    ++p_;
    return State::kFragment;
  }
  if (base_->scheme() != "file") return State::kRelative;
  url_.href_.assign("file:");
  url_.scheme_end_ = 4;
  set_scheme("file");
  return State::kFile;
}

Parser::State Parser::relative() {
  const int c = at(p_);
  // Sets special_, which is_slash reads next. copy_base assigns rather than appends, so a scheme
  // already written by scheme_start is not doubled.
  copy_base_scheme();
  if (is_slash(c)) {
    ++p_;
    return State::kRelativeSlash;
  }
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
    // An empty reference is the base without its fragment.
    copy_base_query();
    return State::kDone;
  }
  copy_base_path();
  shorten_path();
  return State::kPath;
}

Parser::State Parser::relative_slash() {
  const int c = at(p_);
  if (url_.special_ && (c == '/' || c == '\\')) {
    ++p_;
    return State::kSpecialAuthorityIgnoreSlashes;
  }
  if (c == '/') {
    ++p_;
    return State::kAuthority;
  }
  // One slash keeps the base's credentials, host and port and starts a new path.
  copy_base_authority();
  return State::kPath;
}

// Looks ahead for the last "@" before the authority ends, because everything up to it is
// credentials. The URL must end in the scheme's ":" here, as "//" is appended.
Parser::State Parser::authority() {
  std::size_t end = p_;
  std::size_t last_at = std::string_view::npos;
  for (; end < in_.size(); ++end) {
    const int c = at(end);
    if (c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) break;
    if (c == '@') last_at = end;
  }
  url_.href_.append("//");
  url_.has_host_ = true;
  url_.username_start_ = size();
  if (last_at != std::string_view::npos) {
    // Every "@" but the last belongs to the credentials (as "%40"); the
    // first ":" among them starts the password.
    const std::string_view credentials = in_.substr(p_, last_at - p_);
    const std::size_t colon = credentials.find(':');
    append_percent_encoded(url_.href_, credentials.substr(0, colon), kUserinfoSet);
    // Set before the password is looked at, so an empty one leaves a zero-length range: "u:@h"
    // becomes "u@h".
    url_.username_end_ = url_.password_start_ = url_.password_end_ = size();
    if (colon != std::string_view::npos && colon + 1 < credentials.size()) {
      url_.href_.push_back(':');
      url_.password_start_ = size();
      append_percent_encoded(url_.href_, credentials.substr(colon + 1), kUserinfoSet);
      url_.password_end_ = size();
    }
    if (url_.password_end_ > url_.username_start_) url_.href_.push_back('@');
    p_ = last_at + 1;
    if (p_ == end) return State::kFailure;
  } else {
    url_.username_end_ = url_.password_start_ = url_.password_end_ = size();
  }
  return State::kHost;
}

Parser::State Parser::host() {
  std::size_t end = p_;
  bool inside_brackets = false;
  for (; end < in_.size(); ++end) {
    const int c = at(end);
    if (c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) break;
    // In "[::1]:80" only the colon after "]" ends the host.
    if (c == ':' && !inside_brackets) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view buffer = in_.substr(p_, end - p_);
  if (buffer.empty() && (at(end) == ':' || url_.special_)) return State::kFailure;
  url_.host_start_ = size();
  if (!append_parsed_host(url_.href_, buffer, !url_.special_)) return State::kFailure;
  // The path starts here unless port() writes a port and moves it.
  url_.host_end_ = url_.path_start_ = size();
  if (at(end) == ':') {
    p_ = end + 1;
    return State::kPort;
  }
  p_ = end;
  return State::kPathStart;
}

Parser::State Parser::port() {
  std::size_t end = p_;
  while (is_digit(at(end))) ++end;
  const int c = at(end);
  const bool ends_port =
      c == -1 || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\');
  if (!ends_port) return State::kFailure;
  if (end > p_) {
    unsigned value = 0;
    for (std::size_t i = p_; i < end; ++i) {
      value = value * 10 + static_cast<unsigned>(in_[i] - '0');
      // Checked after every digit, so value never exceeds 655359 and cannot overflow, however many
      // digits follow.
      if (value > 65535) return State::kFailure;
    }
    if (value != default_port_) {
      url_.href_.push_back(':');
      url_.href_.append(std::to_string(value));
      url_.port_ = static_cast<std::uint16_t>(value);
    }
  }
  url_.path_start_ = size();
  p_ = end;
  return State::kPathStart;
}

// The result owns its text, so input and base need to live only for the call.
std::optional<Url> parse(std::string_view input, const Url* base) {
  return Parser(input, base).run();
}

}  // namespace url
