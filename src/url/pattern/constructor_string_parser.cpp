#include "url/pattern/constructor_string_parser.h"

#include "base/try.h"

#include <vector>

#include "url/pattern/canonicalize.h"
#include "url/pattern/component.h"
#include "url/pattern/tokenizer.h"

namespace url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<URLPatternInit> run();

 private:
  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, std::size_t skip);

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    // 1. Set parser's token index to parser's component start.
    token_index_ = component_start_;
    // 2. Set parser's token increment to 0.
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  const Token& get_safe_token(std::size_t index) const {
    // 1. If index is less than parser's token list's size, then return parser's token
    //    list[index].
    if (index < tokens_.size()) return tokens_[index];
    // 2. Assert: parser's token list's size is greater than or equal to 1.
    // 3-5. Return the last token, which is the "end" token.
    return tokens_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    // 1. Let token be the result of running get a safe token given parser and index.
    const Token& token = get_safe_token(index);
    // 2. If token's value is not value, then return false.
    if (token.value != value) return false;
    // 3. If any of the following are true: token's type is "char"; token's type is
    //    "escaped-char"; token's type is "invalid-char", then return true.
    // 4. Return false.
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  // https://urlpattern.spec.whatwg.org/#is-a-protocol-suffix
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
  bool next_is_authority_slashes() const {
    // 1. If the result of running is a non-special pattern char given parser, parser's token
    //    index + 1, and "/" is false, then return false.
    // 2. If the result of running is a non-special pattern char given parser, parser's token
    //    index + 2, and "/" is false, then return false.
    // 3. Return true.
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }

  // https://urlpattern.spec.whatwg.org/#is-an-identity-terminator
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }

  // https://urlpattern.spec.whatwg.org/#is-a-password-prefix
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#is-a-port-prefix
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#is-a-pathname-start
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
  bool is_search_prefix() const {
    // 1. If result of running is a non-special pattern char given parser, parser's token index
    //    and "?" is true, then return true.
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    // 2. If parser's token list[parser's token index]'s value is not "?", then return false.
    if (tokens_[token_index_].value != "?") return false;
    // 3. Let previous index be parser's token index − 1.
    // 4. If previous index is less than 0, then return true.
    if (token_index_ == 0) return true;
    // 5. Let previous token be the result of running get a safe token given parser and previous
    //    index.
    const Token& previous_token = get_safe_token(token_index_ - 1);
    // 6. If any of the following are true, then return false: previous token's type is "name";
    //    previous token's type is "regexp"; previous token's type is "close"; previous token's
    //    type is "asterisk".
    if (previous_token.type == TokenType::Name || previous_token.type == TokenType::Regexp ||
        previous_token.type == TokenType::Close || previous_token.type == TokenType::Asterisk)
      return false;
    // 7. Return true.
    return true;
  }

  // https://urlpattern.spec.whatwg.org/#is-a-hash-prefix
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }

  // https://urlpattern.spec.whatwg.org/#is-a-group-open
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }

  // https://urlpattern.spec.whatwg.org/#is-a-group-close
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }

  // https://urlpattern.spec.whatwg.org/#is-an-ipv6-open
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }

  // https://urlpattern.spec.whatwg.org/#is-an-ipv6-close
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string make_component_string() const {
    // 1. Assert: parser's token index is less than parser's token list's size.
    // 2. Let token be parser's token list[parser's token index].
    const Token& token = tokens_[token_index_];
    // 3. Let component start token be the result of running get a safe token given parser and
    //    parser's component start.
    const Token& component_start_token = get_safe_token(component_start_);
    // 4. Let component start input index be component start token's index.
    std::size_t component_start_input_index = component_start_token.index;
    // 5. Let end index be token's index.
    std::size_t end_index = token.index;
    // 6. Return the code point substring from component start input index to end index within
    //    parser's input.
    return std::string(
        input_.substr(component_start_input_index, end_index - component_start_input_index));
  }

  // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
  Result<void> compute_protocol_matches_special_scheme_flag() {
    // 1. Let protocol string be the result of running make a component string given parser.
    std::string protocol_string = make_component_string();
    // 2. Let protocol component be the result of compiling a component given protocol string,
    //    canonicalize a protocol, and default options.
    auto protocol_component =
        TRY(compile_component(protocol_string, canonicalize_protocol, default_options()));
    // 3. If the result of running protocol component matches a special scheme given protocol
    //    component is true, then set parser's protocol matches a special scheme flag to true.
    if (TRY(protocol_component_matches_special_scheme(protocol_component)))
      protocol_matches_special_scheme_ = true;
    return {};
  }

  std::optional<std::string>& result_member(State state) {
    switch (state) {
      case State::Protocol:
        return result_.protocol;
      case State::Username:
        return result_.username;
      case State::Password:
        return result_.password;
      case State::Hostname:
        return result_.hostname;
      case State::Port:
        return result_.port;
      case State::Pathname:
        return result_.pathname;
      case State::Search:
        return result_.search;
      case State::Hash:
        return result_.hash;
      default:
        break;
    }
    return result_.base_url;  // Not reached: the other states hold no component.
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  URLPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

// https://urlpattern.spec.whatwg.org/#change-state
void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
  // 1. If parser's state is not "init", not "authority", and not "done", then set
  //    parser's result[parser's state] to the result of running make a component string.
  if (state_ != State::Init && state_ != State::Authority && state_ != State::Done)
    result_member(state_) = make_component_string();
  // 2. If parser's state is not "init" and new state is not "done", then:
  if (state_ != State::Init && new_state != State::Done) {
    bool from_before_hostname = state_ == State::Protocol || state_ == State::Authority ||
                                state_ == State::Username || state_ == State::Password;
    // 1. If parser's state is "protocol", "authority", "username", or "password"; new state is
    //    "port", "pathname", "search", or "hash"; and parser's result["hostname"] does not
    //    exist, then set parser's result["hostname"] to the empty string.
    if (from_before_hostname &&
        (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
         new_state == State::Hash) &&
        !result_.hostname)
      result_.hostname = "";
    // 2. If parser's state is "protocol", "authority", "username", "password", "hostname", or
    //    "port"; new state is "search" or "hash"; and parser's result["pathname"] does not
    //    exist, then:
    bool from_before_pathname =
        from_before_hostname || state_ == State::Hostname || state_ == State::Port;
    if (from_before_pathname && (new_state == State::Search || new_state == State::Hash) &&
        !result_.pathname) {
      // 1. If parser's protocol matches a special scheme flag is true, then set parser's
      //    result["pathname"] to "/".
      // 2. Otherwise, set parser's result["pathname"] to the empty string.
      result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
    }
    // 3. If parser's state is "protocol", "authority", "username", "password", "hostname",
    //    "port", or "pathname"; new state is "hash"; and parser's result["search"] does not
    //    exist, then set parser's result["search"] to the empty string.
    if ((from_before_pathname || state_ == State::Pathname) && new_state == State::Hash &&
        !result_.search)
      result_.search = "";
  }
  // 3. Set parser's state to new state.
  state_ = new_state;
  // 4. Increment parser's token index by skip.
  token_index_ += skip;
  // 5. Set parser's component start to parser's token index.
  component_start_ = token_index_;
  // 6. Set parser's token increment to 0.
  token_increment_ = 0;
}

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
Result<URLPatternInit> ConstructorStringParser::run() {
  // 3. While parser's token index is less than parser's token list size:
  while (token_index_ < tokens_.size()) {
    // 1. Set parser's token increment to 1.
    token_increment_ = 1;
    // 2. If parser's token list[parser's token index]'s type is "end" then:
    if (tokens_[token_index_].type == TokenType::End) {
      // 1. If parser's state is "init":
      if (state_ == State::Init) {
        // 1. Run rewind given parser.
        rewind();
        // 2. If the result of running is a hash prefix given parser is true, then run change
        //    state given parser, "hash" and 1.
        if (is_hash_prefix()) change_state(State::Hash, 1);
        // 3. Else if the result of running is a search prefix given parser is true: change state
        //    to "search" with 1.
        else if (is_search_prefix())
          change_state(State::Search, 1);
        // 4. Else: change state to "pathname" with 0.
        else
          change_state(State::Pathname, 0);
        // 5. Increment parser's token index by parser's token increment.
        token_index_ += token_increment_;
        // 6. Continue.
        continue;
      }
      // 2. If parser's state is "authority":
      if (state_ == State::Authority) {
        // 1. Run rewind and set state given parser, and "hostname".
        rewind_and_set_state(State::Hostname);
        // 2. Increment parser's token index by parser's token increment.
        token_index_ += token_increment_;
        // 3. Continue.
        continue;
      }
      // 3. Run change state given parser, "done" and 0.
      change_state(State::Done, 0);
      // 4. Break.
      break;
    }
    // 3. If the result of running is a group open given parser is true:
    if (is_group_open()) {
      // 1. Increment parser's group depth by 1.
      ++group_depth_;
      // 2. Increment parser's token index by parser's token increment.
      token_index_ += token_increment_;
      // 3. Continue.
      continue;
    }
    // 4. If parser's group depth is greater than 0:
    if (group_depth_ > 0) {
      // 1. If the result of running is a group close given parser is true, then decrement
      //    parser's group depth by 1.
      if (is_group_close()) {
        --group_depth_;
      } else {
        // 2. Otherwise: increment parser's token index by parser's token increment and continue.
        token_index_ += token_increment_;
        continue;
      }
    }
    // 5. Switch on parser's state and run the associated steps:
    switch (state_) {
      case State::Init:
        // 1. If the result of running is a protocol suffix given parser is true: run rewind and
        //    set state given parser and "protocol".
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        // 1. If the result of running is a protocol suffix given parser is true:
        if (is_protocol_suffix()) {
          // 1. Run compute protocol matches a special scheme flag given parser.
          TRY(compute_protocol_matches_special_scheme_flag());
          // 2. Let next state be "pathname".
          State next_state = State::Pathname;
          // 3. Let skip be 1.
          std::size_t skip = 1;
          // 4. If the result of running next is authority slashes given parser is true: set
          //    next state to "authority" and skip to 3.
          if (next_is_authority_slashes()) {
            next_state = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            // 5. Otherwise if parser's protocol matches a special scheme flag is true, then set
            //    next state to "authority".
            next_state = State::Authority;
          }
          // 6. Run change state given parser, next state, and skip.
          change_state(next_state, skip);
        }
        break;
      case State::Authority:
        // 1. If the result of running is an identity terminator given parser is true, then run
        //    rewind and set state given parser and "username".
        if (is_identity_terminator()) rewind_and_set_state(State::Username);
        // 2. Otherwise if any of the following are true: is a pathname start; is a search
        //    prefix; is a hash prefix: run rewind and set state given parser and "hostname".
        else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
          rewind_and_set_state(State::Hostname);
        break;
      case State::Username:
        // 1. If the result of running is a password prefix given parser is true, then run change
        //    state given parser, "password", and 1.
        if (is_password_prefix()) change_state(State::Password, 1);
        // 2. Otherwise if the result of running is an identity terminator given parser is true,
        //    then run change state given parser, "hostname", and 1.
        else if (is_identity_terminator())
          change_state(State::Hostname, 1);
        break;
      case State::Password:
        // 1. If the result of running is an identity terminator given parser is true, then run
        //    change state given parser, "hostname", and 1.
        if (is_identity_terminator()) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // 1. If the result of running is an IPv6 open given parser is true, then increment
        //    parser's hostname IPv6 bracket depth by 1.
        if (is_ipv6_open()) ++hostname_ipv6_bracket_depth_;
        // 2. Otherwise if the result of running is an IPv6 close given parser is true, then
        //    decrement parser's hostname IPv6 bracket depth by 1.
        else if (is_ipv6_close())
          --hostname_ipv6_bracket_depth_;
        // 3. Otherwise if the result of running is a port prefix given parser is true and
        //    parser's hostname IPv6 bracket depth is zero, then run change state given parser,
        //    "port", and 1.
        else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0)
          change_state(State::Port, 1);
        // 4. Otherwise if the result of running is a pathname start given parser is true, then
        //    run change state given parser, "pathname", and 0.
        else if (is_pathname_start())
          change_state(State::Pathname, 0);
        // 5. Otherwise if the result of running is a search prefix given parser is true, then run
        //    change state given parser, "search", and 1.
        else if (is_search_prefix())
          change_state(State::Search, 1);
        // 6. Otherwise if the result of running is a hash prefix given parser is true, then run
        //    change state given parser, "hash", and 1.
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Port:
        // 1. If the result of running is a pathname start given parser is true, then run change
        //    state given parser, "pathname", and 0.
        if (is_pathname_start()) change_state(State::Pathname, 0);
        // 2. Otherwise if the result of running is a search prefix given parser is true, then
        //    run change state given parser, "search", and 1.
        else if (is_search_prefix())
          change_state(State::Search, 1);
        // 3. Otherwise if the result of running is a hash prefix given parser is true, then run
        //    change state given parser, "hash", and 1.
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Pathname:
        // 1. If the result of running is a search prefix given parser is true, then run change
        //    state given parser, "search", and 1.
        if (is_search_prefix()) change_state(State::Search, 1);
        // 2. Otherwise if the result of running is a hash prefix given parser is true, then run
        //    change state given parser, "hash", and 1.
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Search:
        // 1. If the result of running is a hash prefix given parser is true, then run change
        //    state given parser, "hash", and 1.
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
        // 1. Do nothing.
        break;
      case State::Done:
        // 1. Assert: This step is never reached.
        break;
    }
    // 6. Increment parser's token index by parser's token increment.
    token_index_ += token_increment_;
  }
  // 4. If parser's result contains "hostname" and not "port", then set parser's result["port"]
  //    to the empty string.
  if (result_.hostname && !result_.port) result_.port = "";
  // 5. Return parser's result.
  return std::move(result_);
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
Result<URLPatternInit> parse_constructor_string(std::string_view input) {
  // 1. Let parser be a new constructor string parser whose input is input and token list is the
  //    result of running tokenize given input and "lenient".
  auto tokens = TRY(tokenize(input, TokenizePolicy::Lenient));
  // 2-5. Run the parser.
  return ConstructorStringParser(input, std::move(tokens)).run();
}

}  // namespace url::pattern
