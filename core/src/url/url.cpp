/*
 * Parses URL text into Url values and serialises Url values back to text. parse_url builds one
 * UrlParser per call: the constructor cleans the input, then run() hands each byte, and then an
 * end marker, to step(), which dispatches on state_ to a handler. Handlers fill url_'s fields and
 * collect tokens in buffer_. They move pointer_ back when the next state must read the same byte
 * again. Host text goes to url_parse_host, while userinfo, path, query and fragment bytes are
 * percent-encoded as they are appended, so the Url methods below only join or split stored
 * serialised text.
 */
#include "url/url.h"

#include <algorithm>
#include <cstddef>

#include "base/ascii.h"
#include "base/text_rules.h"
#include "url/percent_encoding.h"
#include "url/url_host.h"

namespace corvella::core {

// Runs the URL Standard's basic parser. The input is walked byte by byte: every byte of a
// multi-byte UTF-8 sequence is above 0x7F, so it is percent-encoded in every part exactly as its
// code point would be, and structural characters are all ASCII.
class UrlParser {
 public:
  // When `input` needs no cleaning it is viewed, not copied, so it must stay alive until run()
  // returns; `base` may be null and is only read.
  UrlParser(std::string_view input, const Url* base);
  std::optional<Url> run();

 private:
  using Kind = Url::SchemeKind;
  // -1 lies outside the 0–255 range at() gives for bytes, so the end of the input can never be
  // mistaken for a byte.
  static constexpr int kEof = -1;
  enum class State : uint8_t {
    kSchemeStart,
    kScheme,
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
  };

  // Any index outside the input, including the -1 that states step back to, reads as kEof; bytes
  // are widened through unsigned char so those above 0x7F stay positive.
  int at(ptrdiff_t index) const {
    return index >= 0 && index < static_cast<ptrdiff_t>(input_.size())
               ? static_cast<unsigned char>(input_[index])
               : kEof;
  }
  bool special() const { return url_.kind_ != Kind::kNotSpecial; }
  bool is_special_slash(int c) const { return c == '/' || (special() && c == '\\'); }
  bool ends_authority(int c) const {
    return c == kEof || c == '?' || c == '#' || is_special_slash(c);
  }
  // True when the bytes from the pointer are a drive letter standing alone: "C|/x" and "C:"
  // qualify, "C:x" does not, because the third byte must end the segment.
  bool remaining_starts_with_drive_letter() const;
  static Kind scheme_kind(std::string_view scheme);

  bool step(int c);
  bool scheme_start_state(int c);
  bool scheme_state(int c);
  bool no_scheme_state(int c);
  bool relative_state(int c);
  bool relative_slash_state(int c);
  bool authority_state(int c);
  bool host_state(int c);
  bool port_state(int c);
  bool file_state(int c);
  bool file_slash_state(int c);
  bool file_host_state(int c);
  bool path_start_state(int c);
  bool path_state(int c);
  bool opaque_path_state(int c);
  bool query_state(int c);

  // Appends the input from the pointer up to `end` (exclusive) to `out`, encoded in `set`, and
  // leaves the pointer on its last byte: states that treat a whole run of bytes alike take it in
  // one step instead of one byte per step.
  void append_run(std::string& out, size_t end, PercentEncodeSet set);
  // The first byte from the pointer on that ends a path segment, or the end of the input.
  size_t path_segment_end() const;
  // Makes room in the path for `growth` more bytes, and for the rest of the path if it must grow.
  void reserve_path(size_t growth);

  void copy_authority_from_base();
  void shorten_path();
  void start_query();
  void start_fragment();

  // Declared before input_, so it is constructed before input_'s initialiser writes cleaned text
  // into it.
  std::string cleaned_;     // the input after preprocessing, when that changed it
  std::string_view input_;  // the input as the states read it: the caller's or cleaned_
  const Url* base_;
  Url url_;
  State state_ = State::kSchemeStart;
  // Holds the token being read: scheme, raw authority, host, port digits or current path segment;
  // the file host state leaves a drive letter in it for the path state.
  std::string buffer_;
  // Signed because states step it back before the loop's increment, down to -1 when reading
  // restarts at the first byte.
  ptrdiff_t pointer_ = 0;
  // Set by the first '@'; each later '@' in the authority is kept as "%40" in the userinfo.
  bool at_sign_seen_ = false;
  // Tracks "[" to "]" so that the ':'s of an IPv6 address are not read as the port separator.
  bool inside_brackets_ = false;
  // Set by the first ':' of the userinfo; every later byte, ':' included, goes to the password.
  bool password_token_seen_ = false;
};

namespace {

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The first segment of a serialised path, when it is a drive letter such as "C:".
bool first_segment_is_normalized_drive_letter(std::string_view path) {
  // Only ':' counts, because path_state stores a drive letter with '|' replaced: "/C:" and "/C:/x"
  // match, "/C|" and "/C:x" do not.
  return path.size() >= 3 && path[0] == '/' && is_ascii_alpha(path[1]) && path[2] == ':' &&
         (path.size() == 3 || path[3] == '/');
}

// "." or "%2e" / "%2E"; OR-ing 0x20 folds the case of the 'e'.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// Two dots, each plain or encoded: "..", ".%2e", "%2E.", "%2e%2E"; the size alone picks which
// split to test.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_single_dot_segment(s.substr(1))) ||
             (s[3] == '.' && is_single_dot_segment(s.substr(0, 3)));
    case 6:
      return is_single_dot_segment(s.substr(0, 3)) && is_single_dot_segment(s.substr(3));
    default:
      return false;
  }
}

// Strips leading and trailing C0 controls and spaces, removes tabs and newlines and repairs
// ill-formed UTF-8, in the order the standard applies them to a decoded string. Most inputs need
// none of it: the result is then a view of the input itself, else of `storage`.
std::string_view preprocess_input(std::string_view input, std::string& storage) {
  // Repair comes first so that trimming and filtering run on well-formed text; input then views
  // storage.
  if (!is_valid_utf8(input)) {
    append_repaired_utf8(storage, input);
    input = storage;
  }
  size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  const std::string_view kept = input.substr(begin, end - begin);
  // The common case returns a view without copying.
  if (kept.find('\t') == std::string_view::npos && kept.find('\n') == std::string_view::npos &&
      kept.find('\r') == std::string_view::npos) {
    return kept;
  }
  // Built apart from storage because kept may itself view storage after a repair.
  std::string cleaned;
  cleaned.reserve(kept.size());
  for (char c : kept) {
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  storage = std::move(cleaned);
  return storage;
}

// -1 for schemes without a default; it never equals a parsed port, which is 0–65535.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

}  // namespace

UrlParser::UrlParser(std::string_view input, const Url* base)
    : input_(preprocess_input(input, cleaned_)), base_(base) {}

std::optional<Url> UrlParser::run() {
  const auto size = static_cast<ptrdiff_t>(input_.size());
  while (true) {
    // A false from any state means the input is not a valid URL.
    if (!step(at(pointer_))) return std::nullopt;
    if (pointer_ >= size) break;
    ++pointer_;
  }
  return std::move(url_);
}

bool UrlParser::step(int c) {
  switch (state_) {
    case State::kSchemeStart:
      return scheme_start_state(c);
    case State::kScheme:
      return scheme_state(c);
    case State::kNoScheme:
      return no_scheme_state(c);
    case State::kSpecialRelativeOrAuthority:
    case State::kSpecialAuthoritySlashes:
      // Both states skip two slashes when present; otherwise the byte is handed back, and only
      // relative-or-authority falls back to a relative reference, as "http:x" against an http
      // base.
      if (c == '/' && at(pointer_ + 1) == '/') {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        // Skips the first slash here; the loop's increment skips the second.
        ++pointer_;
      } else {
        state_ = state_ == State::kSpecialRelativeOrAuthority
                     ? State::kRelative
                     : State::kSpecialAuthorityIgnoreSlashes;
        --pointer_;
      }
      return true;
    case State::kPathOrAuthority:
      if (c == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return true;
    case State::kRelative:
      return relative_state(c);
    case State::kRelativeSlash:
      return relative_slash_state(c);
    case State::kSpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::kAuthority;
        --pointer_;
      }
      return true;
    case State::kAuthority:
      return authority_state(c);
    case State::kHost:
      return host_state(c);
    case State::kPort:
      return port_state(c);
    case State::kFile:
      return file_state(c);
    case State::kFileSlash:
      return file_slash_state(c);
    case State::kFileHost:
      return file_host_state(c);
    case State::kPathStart:
      return path_start_state(c);
    case State::kPath:
      return path_state(c);
    case State::kOpaquePath:
      return opaque_path_state(c);
    case State::kQuery:
      return query_state(c);
    case State::kFragment:
      // Everything up to the end belongs to the fragment.
      if (c != kEof) append_run(*url_.fragment_, input_.size(), PercentEncodeSet::kFragment);
      return true;
  }
  // Only reached for a state_ value outside the enumeration.
  return false;
}

bool UrlParser::scheme_start_state(int c) {
  // A scheme must start with a letter; otherwise the same byte is read again as a relative
  // reference.
  if (is_ascii_alpha(c)) {
    buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
    state_ = State::kScheme;
  } else {
    state_ = State::kNoScheme;
    --pointer_;
  }
  return true;
}

bool UrlParser::scheme_state(int c) {
  // Lower-cased while collected, so "HTTP:" yields "http".
  if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
    return true;
  }
  if (c != ':') {
    // Not a scheme after all: read the whole input again as a relative reference.
    buffer_.clear();
    state_ = State::kNoScheme;
    // -1 so that the loop's increment restarts reading at byte 0.
    pointer_ = -1;
    return true;
  }
  url_.scheme_ = std::move(buffer_);
  // A moved-from string has unspecified contents, so it is cleared before collecting the next
  // token.
  buffer_.clear();
  url_.kind_ = scheme_kind(url_.scheme_);
  // file gets its own states; a special scheme equal to the base's may resolve against it; other
  // special schemes need an authority; a non-special one reads an authority or path after "/",
  // else an opaque path such as "mailto:x".
  if (url_.kind_ == Kind::kFile) {
    state_ = State::kFile;
  } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
    state_ = State::kSpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (at(pointer_ + 1) == '/') {
    state_ = State::kPathOrAuthority;
    // Steps onto the '/', so path-or-authority sees the byte after it.
    ++pointer_;
  } else {
    url_.opaque_path_ = true;
    state_ = State::kOpaquePath;
  }
  return true;
}

bool UrlParser::no_scheme_state(int c) {
  // Without a base, or with an opaque-path base like "mailto:x", a scheme-less input works only as
  // a fragment such as "#y" on the latter; anything else fails.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
  if (base_->opaque_path_) {
    url_.scheme_ = base_->scheme_;
    url_.kind_ = base_->kind_;
    url_.path_ = base_->path_;
    url_.opaque_path_ = true;
    url_.query_ = base_->query_;
    start_fragment();
    return true;
  }
  // The byte is handed back for the file or relative state.
  state_ = base_->kind_ == Kind::kFile ? State::kFile : State::kRelative;
  --pointer_;
  return true;
}

void UrlParser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

bool UrlParser::relative_state(int c) {
  url_.scheme_ = base_->scheme_;
  url_.kind_ = base_->kind_;
  if (is_special_slash(c)) {
    state_ = State::kRelativeSlash;
    return true;
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  // start_query replaces the base's query with an empty one, which the new query then fills.
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::kPath;
    --pointer_;
  }
  return true;
}

bool UrlParser::relative_slash_state(int c) {
  // "//h", and "\\h" for special schemes, start a new authority; otherwise the base's authority is
  // kept and the path read.
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::kAuthority;
  } else {
    copy_authority_from_base();
    state_ = State::kPath;
    --pointer_;
  }
  return true;
}

bool UrlParser::authority_state(int c) {
  // Each '@' turns the buffer into userinfo, split at its first ':'. "user:pa@ss@host" gives
  // username "user" and password "pa", then the second '@' appends "%40" and "ss": "pa%40ss".
  if (c == '@') {
    std::string* target = password_token_seen_ ? &url_.password_ : &url_.username_;
    if (at_sign_seen_) target->append("%40");
    at_sign_seen_ = true;
    for (char byte : buffer_) {
      if (byte == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        target = &url_.password_;
        continue;
      }
      percent_encoding_append_byte(*target, static_cast<unsigned char>(byte),
                                   PercentEncodeSet::kUserinfo);
    }
    buffer_.clear();
  } else if (ends_authority(c)) {
    if (at_sign_seen_ && buffer_.empty()) return false;
    // Steps back over the buffered text and the current byte, so the host state restarts at the
    // first host byte; the authority is thus read twice.
    pointer_ -= static_cast<ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    buffer_.push_back(static_cast<char>(c));
  }
  return true;
}

bool UrlParser::host_state(int c) {
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    state_ = State::kPort;
  } else if (ends_authority(c)) {
    --pointer_;
    if (special() && buffer_.empty()) return false;
    state_ = State::kPathStart;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  // Non-special schemes get an opaque host; the ':' and end-of-authority branches both parse here.
  url_.host_ = url_parse_host(buffer_, !special());
  buffer_.clear();
  return url_.host_.has_value();
}

bool UrlParser::port_state(int c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  if (!ends_authority(c)) return false;
  if (!buffer_.empty()) {
    uint32_t port = 0;
    for (char digit : buffer_) {
      port = port * 10 + static_cast<uint32_t>(digit - '0');
      // Checking after each digit keeps the sum far below uint32_t's limit; "65536" fails on its
      // last digit, while "000080" reads 80.
      if (port > 65535) return false;
    }
    if (static_cast<int>(port) == default_port(url_.scheme_)) {
      url_.port_.reset();
    } else {
      url_.port_ = static_cast<uint16_t>(port);
    }
    buffer_.clear();
  }
  state_ = State::kPathStart;
  --pointer_;
  return true;
}

bool UrlParser::remaining_starts_with_drive_letter() const {
  const int third = at(pointer_ + 2);
  return is_ascii_alpha(at(pointer_)) && (at(pointer_ + 1) == ':' || at(pointer_ + 1) == '|') &&
         (third == kEof || third == '/' || third == '\\' || third == '?' || third == '#');
}

// The host starts empty; "file:x" with no file base keeps it so, a file base replaces it.
bool UrlParser::file_state(int c) {
  url_.scheme_ = "file";
  url_.kind_ = Kind::kFile;
  url_.host_.emplace();
  if (c == '/' || c == '\\') {
    state_ = State::kFileSlash;
    return true;
  }
  if (base_ == nullptr || base_->kind_ != Kind::kFile) {
    state_ = State::kPath;
    --pointer_;
    return true;
  }
  url_.host_ = base_->host_;
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    url_.query_.reset();
    // A drive letter such as "D:/y" replaces the base's whole path instead of resolving beside it.
    if (remaining_starts_with_drive_letter()) {
      url_.path_.clear();
    } else {
      shorten_path();
    }
    state_ = State::kPath;
    --pointer_;
  }
  return true;
}

bool UrlParser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::kFileHost;
    return true;
  }
  if (base_ != nullptr && base_->kind_ == Kind::kFile) {
    url_.host_ = base_->host_;
    if (!remaining_starts_with_drive_letter() &&
        first_segment_is_normalized_drive_letter(base_->path_)) {
      url_.path_.append(base_->path_, 0, 3);
    }
  }
  state_ = State::kPath;
  --pointer_;
  return true;
}

bool UrlParser::file_host_state(int c) {
  if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  // The separator is handed back to the next state.
  --pointer_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x" names a drive, not a host: the buffer becomes the first path segment.
    state_ = State::kPath;
    return true;
  }
  state_ = State::kPathStart;
  if (buffer_.empty()) {
    url_.host_.emplace();
    return true;
  }
  url_.host_ = url_parse_host(buffer_, false);
  buffer_.clear();
  if (!url_.host_) return false;
  if (*url_.host_ == "localhost") url_.host_->clear();
  return true;
}

bool UrlParser::path_start_state(int c) {
  if (special()) {
    state_ = State::kPath;
    if (c != '/' && c != '\\') --pointer_;
  } else if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    state_ = State::kPath;
    if (c != '/') --pointer_;
  }
  return true;
}

size_t UrlParser::path_segment_end() const {
  // Stops at '?', '#' or a separator; '\' counts only for special schemes.
  size_t end = static_cast<size_t>(pointer_);
  while (end < input_.size() && !is_special_slash(input_[end]) && input_[end] != '?' &&
         input_[end] != '#') {
    ++end;
  }
  return end;
}

void UrlParser::reserve_path(size_t growth) {
  std::string& path = url_.path_;
  if (path.size() + growth <= path.capacity()) return;
  // Room for what is still to come of the path as well, so that it grows once rather than by
  // doubling, segment after segment.
  const size_t end = std::min(input_.find_first_of("?#", pointer_), input_.size());
  // Adds the bytes from the pointer to the first '?' or '#': when "a" of "/a/b/c" ends, growth 2
  // plus the remaining "/b/c" reserves 6 more.
  path.reserve(path.size() + growth + (end - std::min(end, static_cast<size_t>(pointer_))));
}

bool UrlParser::path_state(int c) {
  const bool slash = is_special_slash(c);
  // A non-terminating byte is taken with the rest of its segment in one step, already encoded.
  if (c != kEof && !slash && c != '?' && c != '#') {
    append_run(buffer_, path_segment_end(), PercentEncodeSet::kPath);
    return true;
  }
  // ".." drops the last stored segment and stores nothing, but at the path's end leaves an empty
  // segment: "/a/b/.." gives "/a/", "/a/b/../c" gives "/a/c".
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash) url_.path_.push_back('/');
  } else if (is_single_dot_segment(buffer_)) {
    // "." stores nothing unless it ends the path: "/a/." gives "/a/".
    if (!slash) url_.path_.push_back('/');
  } else {
    if (url_.kind_ == Kind::kFile && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    reserve_path(buffer_.size() + 1);
    url_.path_.push_back('/');
    url_.path_.append(buffer_);
  }
  buffer_.clear();
  // Tested after the segment is stored, so "/a?q" stores "a" before the query begins.
  if (c == '?') start_query();
  if (c == '#') start_fragment();
  return true;
}

bool UrlParser::opaque_path_state(int c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c == ' ') {
    // A space right before the query or fragment is encoded so the path never ends in one.
    const int next = at(pointer_ + 1);
    url_.path_.append(next == '?' || next == '#' ? "%20" : " ");
  } else if (c != kEof) {
    // Only C0 controls and bytes above 0x7F are encoded, so "mailto:a%20b" keeps its text.
    percent_encoding_append_byte(url_.path_, static_cast<unsigned char>(c),
                                 PercentEncodeSet::kC0Control);
  }
  return true;
}

bool UrlParser::query_state(int c) {
  if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    // The whole query up to '#' or the end is encoded at once; special schemes use their own set.
    append_run(*url_.query_, std::min(input_.find('#', pointer_), input_.size()),
               special() ? PercentEncodeSet::kSpecialQuery : PercentEncodeSet::kQuery);
  }
  return true;
}

// Callers pass an end past the pointer, so each run has at least one byte; the pointer ends one
// short of end so the loop's increment lands on the byte that ended the run.
void UrlParser::append_run(std::string& out, size_t end, PercentEncodeSet set) {
  const auto start = static_cast<size_t>(pointer_);
  percent_encoding_append(out, input_.substr(start, end - start), set);
  pointer_ = static_cast<ptrdiff_t>(end) - 1;
}

void UrlParser::shorten_path() {
  const std::string& path = url_.path_;
  if (url_.kind_ == Kind::kFile && path.size() == 3 &&
      first_segment_is_normalized_drive_letter(path)) {
    return;
  }
  const size_t slash = path.rfind('/');
  // Cuts at the last '/', dropping the last segment and its separator; an empty path stays empty.
  if (slash != std::string::npos) url_.path_.resize(slash);
}

void UrlParser::start_query() {
  // emplace replaces any query already there with an empty one.
  url_.query_.emplace();
  state_ = State::kQuery;
}

void UrlParser::start_fragment() {
  url_.fragment_.emplace();
  state_ = State::kFragment;
}

Url::SchemeKind UrlParser::scheme_kind(std::string_view scheme) {
  if (scheme == "http") return Kind::kHttp;
  if (scheme == "https") return Kind::kHttps;
  if (scheme == "ws") return Kind::kWs;
  if (scheme == "wss") return Kind::kWss;
  if (scheme == "ftp") return Kind::kFtp;
  if (scheme == "file") return Kind::kFile;
  return Kind::kNotSpecial;
}

// ---- Url ----------------------------------------------------------------------------------------

std::string Url::href() const {
  std::string out;
  // The fixed 32 bytes cover separators and up to five port digits.
  out.reserve(scheme_.size() + username_.size() + password_.size() + path_.size() + 32 +
              (host_ ? host_->size() : 0) + (query_ ? query_->size() : 0) +
              (fragment_ ? fragment_->size() : 0));
  out.append(scheme_).push_back(':');
  if (host_) {
    out.append("//");
    if (!username_.empty() || !password_.empty()) {
      out.append(username_);
      if (!password_.empty()) out.append(":").append(password_);
      out.push_back('@');
    }
    out.append(*host_);
    if (port_) out.append(":").append(std::to_string(*port_));
  } else if (!opaque_path_ && path_.size() > 1 && path_[1] == '/') {
    // Without this, a path beginning with an empty segment would read back as a host.
    out.append("/.");
  }
  out.append(path_);
  if (query_) out.append("?").append(*query_);
  if (fragment_) out.append("#").append(*fragment_);
  return out;
}

std::string Url::origin() const {
  switch (kind_) {
    case SchemeKind::kHttp:
    case SchemeKind::kHttps:
    case SchemeKind::kWs:
    case SchemeKind::kWss:
    case SchemeKind::kFtp:
      return scheme_ + "://" + host_with_port();
    case SchemeKind::kFile:
      return "null";
    case SchemeKind::kNotSpecial:
      break;
  }
  if (scheme_ == "blob") {
    const auto inner = parse_url(path_);
    if (inner && (inner->kind_ == SchemeKind::kHttp || inner->kind_ == SchemeKind::kHttps)) {
      return inner->origin();
    }
  }
  return "null";
}

std::string Url::host_with_port() const {
  if (!host_) return "";
  return port_ ? *host_ + ":" + std::to_string(*port_) : *host_;
}

std::string Url::port_text() const { return port_ ? std::to_string(*port_) : ""; }

// "/a/b" gives "a" and "b", "/" one empty segment, "" none.
std::vector<std::string> Url::path_segments() const {
  if (opaque_path_) return {path_};
  std::vector<std::string> segments;
  size_t start = 0;
  while (start < path_.size()) {
    const size_t next = path_.find('/', start + 1);
    const size_t end = next == std::string::npos ? path_.size() : next;
    segments.emplace_back(path_, start + 1, end - start - 1);
    start = end;
  }
  return segments;
}

std::string Url::search() const {
  // An empty query reads as none here; query() still tells them apart.
  return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

FormPairs Url::query_pairs() const { return query_ ? parse_form_urlencoded(*query_) : FormPairs(); }

void Url::set_query_pairs(const FormPairs& pairs) {
  std::string serialized = serialize_form_urlencoded(pairs);
  // No pairs remove the query, so href ends without '?'.
  if (serialized.empty()) {
    query_.reset();
  } else {
    query_ = std::move(serialized);
  }
}

void Url::append_query_pair(std::string_view name, std::string_view value) {
  // "a=1" plus ("b", "2") gives "a=1&b=2"; a missing query starts empty.
  std::string& query = query_ ? *query_ : query_.emplace();
  if (!query.empty()) query.push_back('&');
  form_urlencoded_append(query, name);
  query.push_back('=');
  form_urlencoded_append(query, value);
}

std::optional<Url> parse_url(std::string_view input, const Url* base) {
  return UrlParser(input, base).run();
}

std::optional<Url> parse_url(std::string_view input, std::string_view base) {
  // The parser copies strings from this local base, so the result does not refer to it after the
  // call.
  const auto parsed_base = parse_url(base);
  if (!parsed_base) return std::nullopt;
  return parse_url(input, &*parsed_base);
}

}  // namespace corvella::core
