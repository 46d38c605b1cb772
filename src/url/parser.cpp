// https://url.spec.whatwg.org/#url-parsing
#include <optional>

#include <string>
#include <string_view>
#include <vector>
#include "base/try.h"

#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/unicode.h"
#include "url/url.h"

namespace url {
namespace {

using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;

constexpr char32_t kEof = 0xFFFFFFFF;

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) detail::append_utf8(out, c);
  return out;
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::u32string_view s) {
  // 1. Its length is greater than or equal to 2.
  // 2. Its first two code points are a Windows drive letter.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  // 3. Its length is 2, or its third code point is /, \, ? or #.
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool ascii_case_insensitive_equals(std::u32string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (detail::ascii_lower(s[i]) != static_cast<unsigned char>(lower[i])) return false;
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::u32string_view s) {
  return s == U"." || ascii_case_insensitive_equals(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::u32string_view s) {
  return s == U".." || ascii_case_insensitive_equals(s, ".%2e") ||
         ascii_case_insensitive_equals(s, "%2e.") || ascii_case_insensitive_equals(s, "%2e%2e");
}

bool includes_credentials(const Url& url) { return !url.username.empty() || !url.password.empty(); }

std::vector<std::string>& path_list(Url& url) { return std::get<1>(url.path); }

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  // 1. Assert: url does not have an opaque path.
  // 2. Let path be url's path.
  std::vector<std::string>& path = path_list(url);
  // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
  //    letter, then return.
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
    return;
  // 4. Remove path's last item, if any.
  if (!path.empty()) path.pop_back();
}

// The basic URL parser's state and its variables.
// https://url.spec.whatwg.org/#concept-basic-url-parser
class BasicParser {
 public:
  BasicParser(std::u32string input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(std::move(input)),
        base_(base),
        url_(url),
        state_override_(state_override),
        state_(state_override.value_or(State::SchemeStart)),
        special_(is_special_scheme(url.scheme)) {
    // No state holds more than the whole input in buffer, plus a little percent-encoding.
    buffer_.reserve(input_.size() + 8);
  }

  Result<void> run();

 private:
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? input_[i] : kEof;
  }
  // https://url.spec.whatwg.org/#remaining
  std::u32string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? std::u32string_view(input_).substr(next) : std::u32string_view();
  }
  // The code point substring from pointer to the end of input.
  std::u32string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? std::u32string_view(input_).substr(here) : std::u32string_view();
  }
  bool remaining_starts_with(char32_t c) const {
    const std::u32string_view rest = remaining();
    return !rest.empty() && rest.front() == c;
  }
  // Whether url is special, kept with url's scheme since every state asks.
  bool special() const { return special_; }
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }

  std::u32string input_;
  const Url* base_;
  Url& url_;
  std::optional<State> state_override_;
  State state_;
  bool special_;
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
};

Result<void> BasicParser::run() {
  for (;;) {
    const char32_t c = at(pointer_);
    switch (state_) {
      // https://url.spec.whatwg.org/#scheme-start-state
      case State::SchemeStart:
        // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme.
        if (is_ascii_alpha(c)) {
          buffer_.push_back(detail::ascii_lower(c));
          state_ = State::Scheme;
        } else if (!state_override_) {
          // 2. Otherwise, if state override is not given, set state to no scheme state and
          //    decrease pointer by 1.
          state_ = State::NoScheme;
          --pointer_;
        } else {
          // 3. Otherwise, return failure. (No validation error is named for state overrides.)
          return base::fail("scheme does not start with an ASCII alpha");
        }
        break;

      // https://url.spec.whatwg.org/#scheme-state
      case State::Scheme:
        // 1. If c is an ASCII alphanumeric, +, -, or ., append c, lowercased, to buffer.
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(detail::ascii_lower(c));
        } else if (c == ':') {
          // 2. Otherwise, if c is U+003A (:):
          const std::string candidate = to_utf8(buffer_);
          // 2.1. If state override is given:
          if (state_override_) {
            // 2.1.1-2. A special scheme cannot become a non-special one, nor the reverse.
            if (special() != is_special_scheme(candidate)) return {};
            // 2.1.3. If url includes credentials or has a non-null port, and buffer is "file",
            //        then return.
            if ((includes_credentials(url_) || url_.port) && candidate == "file") return {};
            // 2.1.4. If url's scheme is "file" and its host is an empty host, then return.
            if (url_.scheme == "file" && url_.host && url_.host->empty()) return {};
          }
          // 2.2. Set url's scheme to buffer.
          set_scheme(candidate);
          // 2.3. If state override is given: if url's port is url's scheme's default port, set
          //      url's port to null; then return.
          if (state_override_) {
            if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
            return {};
          }
          // 2.4. Set buffer to the empty string.
          buffer_.clear();
          if (url_.scheme == "file") {
            // 2.5. If url's scheme is "file": if remaining does not start with "//",
            //      special-scheme-missing-following-solidus validation error. Set state to file.
            state_ = State::File;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            // 2.6. Otherwise, if url is special, base is non-null, and base's scheme is url's
            //      scheme: set state to special relative or authority state.
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            // 2.7. Otherwise, if url is special, set state to special authority slashes state.
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            // 2.8. Otherwise, if remaining starts with "/", set state to path or authority state
            //      and increase pointer by 1.
            state_ = State::PathOrAuthority;
            ++pointer_;
          } else {
            // 2.9. Otherwise, set url's path to the empty string and set state to opaque path.
            url_.path = std::string();
            state_ = State::OpaquePath;
          }
        } else if (!state_override_) {
          // 3. Otherwise, if state override is not given, set buffer to the empty string, state
          //    to no scheme state, and start over (from the first code point in input).
          buffer_.clear();
          state_ = State::NoScheme;
          pointer_ = -1;
        } else {
          // 4. Otherwise, return failure.
          return base::fail("scheme has a code point other than ASCII alphanumeric, +, - and .");
        }
        break;

      // https://url.spec.whatwg.org/#no-scheme-state
      case State::NoScheme:
        // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
        //    missing-scheme-non-relative-URL validation error, return failure.
        if (!base_ || (base_->has_opaque_path() && c != '#'))
          return base::fail("missing-scheme-non-relative-URL");
        if (base_->has_opaque_path() && c == '#') {
          // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to
          //    base's scheme, url's path to base's path, url's query to base's query, url's
          //    fragment to the empty string, and set state to fragment state.
          set_scheme(base_->scheme);
          url_.path = base_->path;
          url_.query = base_->query;
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (base_->scheme != "file") {
          // 3. Otherwise, if base's scheme is not "file", set state to relative state and
          //    decrease pointer by 1.
          state_ = State::Relative;
          --pointer_;
        } else {
          // 4. Otherwise, set state to file state and decrease pointer by 1.
          state_ = State::File;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#special-relative-or-authority-state
      case State::SpecialRelativeOrAuthority:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //    authority ignore slashes state and increase pointer by 1.
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state
          //    to relative state and decrease pointer by 1.
          state_ = State::Relative;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#path-or-authority-state
      case State::PathOrAuthority:
        // 1. If c is U+002F (/), then set state to authority state.
        // 2. Otherwise, set state to path state, and decrease pointer by 1.
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#relative-state
      case State::Relative:
        // 1. Assert: base's scheme is not "file".
        // 2. Set url's scheme to base's scheme.
        set_scheme(base_->scheme);
        if (c == '/') {
          // 3. If c is U+002F (/), then set state to relative slash state.
          state_ = State::RelativeSlash;
        } else if (special() && c == '\\') {
          // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus
          //    validation error, set state to relative slash state.
          state_ = State::RelativeSlash;
        } else {
          // 5. Otherwise:
          // 5.1. Set url's username, password, host, port, path (a clone) and query to base's.
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            // 5.2. If c is U+003F (?), then set url's query to the empty string, and state to
            //      query state.
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            // 5.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
            //      state to fragment state.
            url_.fragment = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            // 5.4. Otherwise, if c is not the EOF code point: set url's query to null, shorten
            //      url's path, set state to path state and decrease pointer by 1.
            url_.query.reset();
            shorten_path(url_);
            state_ = State::Path;
            --pointer_;
          }
        }
        break;

      // https://url.spec.whatwg.org/#relative-slash-state
      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          // 1. If url is special and c is / or \: (\ is an invalid-reverse-solidus validation
          //    error) set state to special authority ignore slashes state.
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          // 2. Otherwise, if c is U+002F (/), then set state to authority state.
          state_ = State::Authority;
        } else {
          // 3. Otherwise, set url's username, password, host and port to base's, state to path
          //    state, and then decrease pointer by 1.
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#special-authority-slashes-state
      case State::SpecialAuthoritySlashes:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //    authority ignore slashes state and increase pointer by 1.
        // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
        //    special authority ignore slashes state and decrease pointer by 1.
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/'))
          ++pointer_;
        else
          --pointer_;
        break;

      // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
      case State::SpecialAuthorityIgnoreSlashes:
        // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
        //    decrease pointer by 1.
        // 2. Otherwise, special-scheme-missing-following-solidus validation error.
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#authority-state
      case State::Authority:
        if (c == '@') {
          // 1. If c is U+0040 (@):
          // 1.1. invalid-credentials validation error.
          // 1.2. If atSignSeen is true, then prepend "%40" to buffer.
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          // 1.3. Set atSignSeen to true.
          at_sign_seen_ = true;
          // 1.4. For each codePoint in buffer:
          for (char32_t code_point : buffer_) {
            // 1.4.1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
            //        passwordTokenSeen to true and continue.
            if (code_point == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            // 1.4.2-3. UTF-8 percent-encode codePoint using the userinfo percent-encode set and
            //          append it to url's password if passwordTokenSeen, else to its username.
            detail::append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                           code_point, EncodeSet::Userinfo);
          }
          // 1.5. Set buffer to the empty string.
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // 2. Otherwise, if c is EOF, /, ?, #, or url is special and c is \:
          // 2.1. If atSignSeen is true and buffer is the empty string, host-missing validation
          //      error, return failure.
          if (at_sign_seen_ && buffer_.empty()) return base::fail("host-missing");
          // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to the empty
          //      string, and set state to host state.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          // 3. Otherwise, append c to buffer.
          buffer_.push_back(c);
        }
        break;

      // https://url.spec.whatwg.org/#host-state
      case State::Host:
      case State::Hostname:
        if (state_override_ && url_.scheme == "file") {
          // 1. If state override is given and url's scheme is "file", then decrease pointer by 1
          //    and set state to file host state.
          --pointer_;
          state_ = State::FileHost;
        } else if (c == ':' && !inside_brackets_) {
          // 2. Otherwise, if c is U+003A (:) and insideBrackets is false:
          // 2.1. If buffer is the empty string, host-missing validation error, return failure.
          if (buffer_.empty()) return base::fail("host-missing");
          // 2.2. If state override is given and state override is hostname state, then return
          //      failure.
          if (state_override_ == State::Hostname) return base::fail("hostname has a port");
          // 2.3. Let host be the result of host parsing buffer with url is not special.
          // 2.4. If host is failure, then return failure.
          std::string host = TRY(detail::parse_host(buffer_, !special()));
          // 2.5. Set url's host to host, buffer to the empty string, and state to port state.
          url_.host = std::move(host);
          buffer_.clear();
          state_ = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // 3. Otherwise, if c is EOF, /, ?, #, or url is special and c is \: decrease pointer
          //    by 1, and then:
          --pointer_;
          // 3.1. If url is special and buffer is the empty string, host-missing validation
          //      error, return failure.
          if (special() && buffer_.empty()) return base::fail("host-missing");
          // 3.2. Otherwise, if state override is given, buffer is the empty string, and either
          //      url includes credentials or url's port is non-null, return failure.
          if (state_override_ && buffer_.empty() && (includes_credentials(url_) || url_.port))
            return base::fail("host-missing");
          // 3.3. Let host be the result of host parsing buffer with url is not special.
          // 3.4. If host is failure, then return failure.
          std::string host = TRY(detail::parse_host(buffer_, !special()));
          // 3.5. Set url's host to host, buffer to the empty string, and state to path start.
          url_.host = std::move(host);
          buffer_.clear();
          state_ = State::PathStart;
          // 3.6. If state override is given, then return.
          if (state_override_) return {};
        } else {
          // 4. Otherwise: [ and ] track insideBrackets; append c to buffer.
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        break;

      // https://url.spec.whatwg.org/#port-state
      case State::Port:
        if (is_ascii_digit(c)) {
          // 1. If c is an ASCII digit, append c to buffer.
          buffer_.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
                   state_override_) {
          // 2. Otherwise, if c is EOF, /, ?, #, url is special and c is \, or state override is
          //    given:
          if (!buffer_.empty()) {
            // 2.1.1. Let port be the mathematical integer value that buffer represents in
            //        radix-10.
            std::uint32_t port = 0;
            for (char32_t digit : buffer_) {
              port = port * 10 + (digit - '0');
              // 2.1.2. If port is greater than 2^16 − 1, port-out-of-range validation error,
              //        return failure.
              if (port > 65535) return base::fail("port-out-of-range");
            }
            // 2.1.3. Set url's port to null, if port is url's scheme's default port; otherwise
            //        to port.
            if (default_port(url_.scheme) == port)
              url_.port.reset();
            else
              url_.port = static_cast<std::uint16_t>(port);
            // 2.1.4. Set buffer to the empty string.
            buffer_.clear();
            // 2.1.5. If state override is given, then return.
            if (state_override_) return {};
          }
          // 2.2. If state override is given, then return failure.
          if (state_override_) return base::fail("port-invalid");
          // 2.3. Set state to path start state and decrease pointer by 1.
          state_ = State::PathStart;
          --pointer_;
        } else {
          // 3. Otherwise, port-invalid validation error, return failure.
          return base::fail("port-invalid");
        }
        break;

      // https://url.spec.whatwg.org/#file-state
      case State::File:
        // 1. Set url's scheme to "file".
        set_scheme("file");
        // 2. Set url's host to the empty string.
        url_.host = std::string();
        if (c == '/' || c == '\\') {
          // 3. If c is / or \: (\ is an invalid-reverse-solidus validation error) set state to
          //    file slash state.
          state_ = State::FileSlash;
        } else if (base_ && base_->scheme == "file") {
          // 4. Otherwise, if base is non-null and base's scheme is "file":
          // 4.1. Set url's host to base's host, url's path to a clone of base's path, and url's
          //      query to base's query.
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            // 4.2. If c is U+003F (?), set url's query to the empty string and state to query.
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            // 4.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
            //      state to fragment state.
            url_.fragment = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            // 4.4. Otherwise, if c is not the EOF code point:
            // 4.4.1. Set url's query to null.
            url_.query.reset();
            // 4.4.2. If the code point substring from pointer to the end of input does not start
            //        with a Windows drive letter, then shorten url's path.
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url_);
            } else {
              // 4.4.3. Otherwise: file-invalid-Windows-drive-letter validation error; set url's
              //        path to « ».
              path_list(url_).clear();
            }
            // 4.4.4. Set state to path state and decrease pointer by 1.
            state_ = State::Path;
            --pointer_;
          }
        } else {
          // 5. Otherwise, set state to path state, and decrease pointer by 1.
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#file-slash-state
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          // 1. If c is / or \: (\ is an invalid-reverse-solidus validation error) set state to
          //    file host state.
          state_ = State::FileHost;
        } else {
          // 2. Otherwise:
          if (base_ && base_->scheme == "file") {
            // 2.1. If base is non-null and base's scheme is "file":
            // 2.1.1. Set url's host to base's host.
            url_.host = base_->host;
            // 2.1.2. If the code point substring from pointer to the end of input does not start
            //        with a Windows drive letter and base's path[0] is a normalized Windows drive
            //        letter, then append base's path[0] to url's path.
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->has_opaque_path()) {
              const auto& base_path = std::get<1>(base_->path);
              if (!base_path.empty() && is_normalized_windows_drive_letter(base_path[0]))
                path_list(url_).push_back(base_path[0]);
            }
          }
          // 2.2. Set state to path state, and decrease pointer by 1.
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#file-host-state
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          // 1. If c is EOF, /, \, ?, or #, then decrease pointer by 1 and then:
          --pointer_;
          if (!state_override_ && is_windows_drive_letter(buffer_)) {
            // 1.1. If state override is not given and buffer is a Windows drive letter,
            //      file-invalid-Windows-drive-letter-host validation error, set state to path
            //      state. (buffer is not reset here and instead used in the path state.)
            state_ = State::Path;
          } else if (buffer_.empty()) {
            // 1.2. Otherwise, if buffer is the empty string: set url's host to the empty string;
            //      if state override is given, then return; set state to path start state.
            url_.host = std::string();
            if (state_override_) return {};
            state_ = State::PathStart;
          } else {
            // 1.3. Otherwise:
            // 1.3.1. Let host be the result of host parsing buffer with url is not special.
            // 1.3.2. If host is failure, then return failure.
            std::string host = TRY(detail::parse_host(buffer_, !special()));
            // 1.3.3. If host is "localhost", then set host to the empty string.
            if (host == "localhost") host.clear();
            // 1.3.4. Set url's host to host.
            url_.host = std::move(host);
            // 1.3.5. If state override is given, then return.
            if (state_override_) return {};
            // 1.3.6. Set buffer to the empty string and state to path start state.
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          // 2. Otherwise, append c to buffer.
          buffer_.push_back(c);
        }
        break;

      // https://url.spec.whatwg.org/#path-start-state
      case State::PathStart:
        if (special()) {
          // 1. If url is special: (\ is an invalid-reverse-solidus validation error) set state
          //    to path state; if c is neither / nor \, decrease pointer by 1.
          state_ = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!state_override_ && c == '?') {
          // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query to
          //    the empty string and state to query state.
          url_.query = std::string();
          state_ = State::Query;
        } else if (!state_override_ && c == '#') {
          // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's fragment
          //    to the empty string and state to fragment state.
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not
          //    U+002F (/), then decrease pointer by 1.
          state_ = State::Path;
          if (c != '/') --pointer_;
        } else if (state_override_ && !url_.host) {
          // 5. Otherwise, if state override is given and url's host is null, append the empty
          //    string to url's path.
          path_list(url_).emplace_back();
        }
        break;

      // https://url.spec.whatwg.org/#path-state
      case State::Path: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || (!state_override_ && (c == '?' || c == '#'))) {
          // 1. If one of the following is true: c is EOF or /; url is special and c is \; state
          //    override is not given and c is ? or #; then:
          // 1.1. If url is special and c is \, invalid-reverse-solidus validation error.
          if (is_double_dot_segment(buffer_)) {
            // 1.2. If buffer is a double-dot URL path segment: shorten url's path; then if
            //      neither c is / nor url is special and c is \, append the empty string to
            //      url's path.
            shorten_path(url_);
            if (!slash) path_list(url_).emplace_back();
          } else if (is_single_dot_segment(buffer_) && !slash) {
            // 1.3. Otherwise, if buffer is a single-dot URL path segment and if neither c is /
            //      nor url is special and c is \, append the empty string to url's path.
            path_list(url_).emplace_back();
          } else if (!is_single_dot_segment(buffer_)) {
            // 1.4. Otherwise, if buffer is not a single-dot URL path segment:
            // 1.4.1. If url's scheme is "file", url's path is empty, and buffer is a Windows
            //        drive letter, then replace the second code point in buffer with U+003A (:).
            if (url_.scheme == "file" && path_list(url_).empty() &&
                is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            // 1.4.2. Append buffer to url's path.
            path_list(url_).push_back(to_utf8(buffer_));
          }
          // 1.5. Set buffer to the empty string.
          buffer_.clear();
          if (c == '?') {
            // 1.6. If c is U+003F (?), set url's query to the empty string and state to query.
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            // 1.7. If c is U+0023 (#), set url's fragment to the empty string and state to
            //      fragment state.
            url_.fragment = std::string();
            state_ = State::Fragment;
          }
        } else {
          // 2. Otherwise: (a code point that is not a URL code point or a stray % is an
          //    invalid-URL-unit validation error) UTF-8 percent-encode c using the path
          //    percent-encode set and append the result to buffer.
          if (detail::in_encode_set(c, EncodeSet::Path)) {
            std::string encoded;
            detail::append_percent_encoded(encoded, c, EncodeSet::Path);
            buffer_.append(encoded.begin(), encoded.end());
          } else {
            buffer_.push_back(c);
          }
        }
        break;
      }

      // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
      case State::OpaquePath: {
        std::string& path = std::get<0>(url_.path);
        if (c == '?') {
          // 1. If c is U+003F (?), set url's query to the empty string and state to query state.
          url_.query = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          // 2. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
          //    fragment state.
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c == ' ') {
          // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with ? or #, append "%20" to
          //    url's path; otherwise append U+0020 SPACE.
          const std::u32string_view rest = remaining();
          if (!rest.empty() && (rest.front() == '?' || rest.front() == '#'))
            path += "%20";
          else
            path.push_back(' ');
        } else if (c != kEof) {
          // 4. Otherwise, if c is not the EOF code point: (invalid-URL-unit validation errors
          //    aside) UTF-8 percent-encode c using the C0 control percent-encode set and append
          //    the result to url's path.
          detail::append_percent_encoded(path, c, EncodeSet::C0Control);
        }
        break;
      }

      // https://url.spec.whatwg.org/#query-state
      case State::Query:
        // 1. (The encoding is always UTF-8.)
        if ((!state_override_ && c == '#') || c == kEof) {
          // 2. If one of the following is true: state override is not given and c is #; c is
          //    EOF; then:
          // 2.1. Let queryPercentEncodeSet be the special-query percent-encode set if url is
          //      special; otherwise the query percent-encode set.
          const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          // 2.2. Percent-encode after encoding buffer with queryPercentEncodeSet, and append the
          //      result to url's query.
          if (!url_.query) url_.query = std::string();
          for (char32_t code_point : buffer_)
            detail::append_percent_encoded(*url_.query, code_point, set);
          // 2.3. Set buffer to the empty string.
          buffer_.clear();
          // 2.4. If c is U+0023 (#), set url's fragment to the empty string and state to
          //      fragment state.
          if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          }
        } else if (c != kEof) {
          // 3. Otherwise, if c is not the EOF code point: (invalid-URL-unit validation errors
          //    aside) append c to buffer.
          buffer_.push_back(c);
        }
        break;

      // https://url.spec.whatwg.org/#fragment-state
      case State::Fragment:
        // 1. If c is not the EOF code point: (invalid-URL-unit validation errors aside) UTF-8
        //    percent-encode c using the fragment percent-encode set and append the result to
        //    url's fragment.
        if (c != kEof) {
          if (!url_.fragment) url_.fragment = std::string();
          detail::append_percent_encoded(*url_.fragment, c, EncodeSet::Fragment);
        }
        break;
    }
    // If after a run pointer points to the EOF code point, stop; otherwise increase pointer by 1
    // and run the state machine again.
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    ++pointer_;
  }
  // Return url.
  return {};
}

// Steps 1 and 2 of the basic URL parser: strip what the standard strips before parsing.
std::u32string prepare_input(std::string_view input, bool trim_c0_and_space) {
  std::u32string code_points = detail::utf8_decode(input);
  if (trim_c0_and_space) {
    // 1. Remove any leading and trailing C0 control or space from input (an invalid-URL-unit
    //    validation error).
    std::size_t begin = 0;
    std::size_t end = code_points.size();
    while (begin < end && detail::is_c0_control_or_space(code_points[begin])) ++begin;
    while (end > begin && detail::is_c0_control_or_space(code_points[end - 1])) --end;
    code_points.erase(end);
    code_points.erase(0, begin);
  }
  // 2. Remove all ASCII tab or newline from input (an invalid-URL-unit validation error).
  std::erase_if(code_points, detail::is_ascii_tab_or_newline);
  return code_points;
}

}  // namespace

Result<void> basic_parse(std::string_view input, Url& url, State state_override) {
  // The states that read base, and path states that do not fit url's kind of path, are never
  // where a setter starts; refuse them rather than read what is not there.
  switch (state_override) {
    case State::NoScheme:
    case State::SpecialRelativeOrAuthority:
    case State::Relative:
    case State::RelativeSlash:
      return base::fail("state override needs a base URL");
    case State::OpaquePath:
      if (!url.has_opaque_path()) return base::fail("URL does not have an opaque path");
      break;
    case State::PathOrAuthority:
    case State::PathStart:
    case State::Path:
    case State::File:
    case State::FileSlash:
      if (url.has_opaque_path()) return base::fail("URL has an opaque path");
      break;
    default:
      break;
  }
  BasicParser parser(prepare_input(input, false), nullptr, url, state_override);
  return parser.run();
}

// https://url.spec.whatwg.org/#concept-url-parser
Result<Url> parse(std::string_view input, const Url* base) {
  // 1. Let url be the result of running the basic URL parser on input with base.
  Url url;
  BasicParser parser(prepare_input(input, true), base, url, std::nullopt);
  // 2. If url is failure, return failure.
  TRY(parser.run());
  // 3-4. (Blob URL entries do not exist in this program.)
  // 5. Return url.
  return url;
}

}  // namespace url
