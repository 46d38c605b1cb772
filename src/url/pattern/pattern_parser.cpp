#include "url/pattern/pattern_parser.h"

#include "base/try.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "url/pattern/tokenizer.h"

namespace url::pattern {

const char* modifier_to_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(const Options& options) {
  // 1. Let result be "[^".
  // 2. Append the result of running escape a regexp string given options's delimiter code point.
  // 3. Append "]+?" to the end of result.
  return "[^" + escape_regexp_string(options.delimiter_code_point) + "]+?";
}

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

namespace {

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& callback)
      : tokens_(std::move(tokens)),
        encoding_callback_(callback),
        segment_wildcard_regexp_(generate_segment_wildcard_regexp(options)),
        options_(options) {}

  Result<PartList> run();

 private:
  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
  const Token* try_consume_token(TokenType type) {
    // 1. Assert: parser's index is less than parser's token list size.
    // 2. Let next token be parser's token list[parser's index].
    const Token& next_token = tokens_[index_];
    // 3. If next token's type is not type return null.
    if (next_token.type != type) return nullptr;
    // 4. Increment parser's index by 1.
    ++index_;
    // 5. Return next token.
    return &next_token;
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
  const Token* try_consume_modifier_token() {
    if (const Token* token = try_consume_token(TokenType::OtherModifier)) return token;
    return try_consume_token(TokenType::Asterisk);
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
  const Token* try_consume_regexp_or_wildcard_token(const Token* name_token) {
    const Token* token = try_consume_token(TokenType::Regexp);
    if (!name_token && !token) token = try_consume_token(TokenType::Asterisk);
    return token;
  }

  // https://urlpattern.spec.whatwg.org/#consume-text
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume_token(TokenType::Char);
      if (!token) token = try_consume_token(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }

  // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
  Result<void> maybe_add_part_from_pending_fixed_value() {
    // 1. If parser's pending fixed value is the empty string, then return.
    if (pending_fixed_value_.empty()) return {};
    // 2. Let encoded value be the result of running parser's encoding callback.
    std::string encoded_value = TRY(encoding_callback_(pending_fixed_value_));
    // 3. Set parser's pending fixed value to the empty string.
    pending_fixed_value_.clear();
    // 4-5. Let part be a new part of type "fixed-text", value encoded value, modifier "none", and
    //      append it to parser's part list.
    parts_.push_back(
        Part{PartType::FixedText, std::move(encoded_value), Modifier::None, {}, {}, {}});
    return {};
  }

  Result<void> add_part(std::string prefix, const Token* name_token,
                        const Token* regexp_or_wildcard_token, std::string suffix,
                        const Token* modifier_token);

  // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
  // The names are kept in a set as well, so that a long pattern does not cost quadratic time.
  bool is_duplicate_name(const std::string& name) const { return names_.count(name) != 0; }

  std::vector<Token> tokens_;
  const EncodingCallback& encoding_callback_;
  std::string segment_wildcard_regexp_;
  const Options& options_;
  PartList parts_;
  std::unordered_set<std::string> names_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

// https://urlpattern.spec.whatwg.org/#add-a-part
Result<void> PatternParser::add_part(std::string prefix, const Token* name_token,
                                     const Token* regexp_or_wildcard_token, std::string suffix,
                                     const Token* modifier_token) {
  // 1. Let modifier be "none".
  Modifier modifier = Modifier::None;
  // 2. If modifier token is not null:
  if (modifier_token) {
    if (modifier_token->value == "?")
      modifier = Modifier::Optional;
    else if (modifier_token->value == "*")
      modifier = Modifier::ZeroOrMore;
    else if (modifier_token->value == "+")
      modifier = Modifier::OneOrMore;
  }
  // 3. If name token is null and regexp or wildcard token is null and modifier is "none":
  if (!name_token && !regexp_or_wildcard_token && modifier == Modifier::None) {
    // 1. Append prefix to the end of parser's pending fixed value.
    pending_fixed_value_ += prefix;
    // 2. Return.
    return {};
  }
  // 4. Run maybe add a part from the pending fixed value given parser.
  if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
  // 5. If name token is null and regexp or wildcard token is null:
  if (!name_token && !regexp_or_wildcard_token) {
    // 1. Assert: suffix is the empty string.
    // 2. If prefix is the empty string, then return.
    if (prefix.empty()) return {};
    // 3. Let encoded value be the result of running parser's encoding callback given prefix.
    std::string encoded_value = TRY(encoding_callback_(prefix));
    // 4-5. Append a "fixed-text" part with encoded value and modifier.
    parts_.push_back(Part{PartType::FixedText, std::move(encoded_value), modifier, {}, {}, {}});
    // 6. Return.
    return {};
  }
  // 6. Let regexp value be the empty string.
  std::string regexp_value;
  // 7. If regexp or wildcard token is null, then set regexp value to parser's segment wildcard
  //    regexp.
  if (!regexp_or_wildcard_token) regexp_value = segment_wildcard_regexp_;
  // 8. Otherwise if regexp or wildcard token's type is "asterisk", then set regexp value to the
  //    full wildcard regexp value.
  else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
    regexp_value = full_wildcard_regexp_value;
  // 9. Otherwise set regexp value to regexp or wildcard token's value.
  else
    regexp_value = regexp_or_wildcard_token->value;
  // 10. Let type be "regexp".
  PartType type = PartType::Regexp;
  // 11. If regexp value is parser's segment wildcard regexp:
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::SegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == full_wildcard_regexp_value) {
    // 12. Otherwise if regexp value is the full wildcard regexp value:
    type = PartType::FullWildcard;
    regexp_value.clear();
  }
  // 13. Let name be the empty string.
  std::string name;
  // 14. If name token is not null, then set name to name token's value.
  if (name_token) {
    name = name_token->value;
  } else if (regexp_or_wildcard_token) {
    // 15. Otherwise if regexp or wildcard token is not null:
    // 1. Set name to parser's next numeric name, serialized.
    name = std::to_string(next_numeric_name_);
    // 2. Increment parser's next numeric name by 1.
    ++next_numeric_name_;
  }
  // 16. If the result of running is a duplicate name given parser and name is true, then throw a
  //     TypeError.
  if (is_duplicate_name(name)) return base::fail("duplicate group name in pattern");
  // 17. Let encoded prefix be the result of running parser's encoding callback given prefix.
  std::string encoded_prefix = TRY(encoding_callback_(prefix));
  // 18. Let encoded suffix be the result of running parser's encoding callback given suffix.
  std::string encoded_suffix = TRY(encoding_callback_(suffix));
  // 19-20. Let part be a new part and append it to parser's part list.
  names_.insert(name);
  parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                        std::move(encoded_prefix), std::move(encoded_suffix)});
  return {};
}

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<PartList> PatternParser::run() {
  // 4. While parser's index is less than parser's token list's size:
  while (index_ < tokens_.size()) {
    // 1. Let char token be the result of running try to consume a token given parser and "char".
    const Token* char_token = try_consume_token(TokenType::Char);
    // 2. Let name token be the result of running try to consume a token given parser and "name".
    const Token* name_token = try_consume_token(TokenType::Name);
    // 3. Let regexp or wildcard token be the result of running try to consume a regexp or wildcard
    //    token given parser and name token.
    const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
    // 4. If name token is not null or regexp or wildcard token is not null:
    if (name_token || regexp_or_wildcard_token) {
      // 1. Let prefix be the empty string.
      std::string prefix;
      // 2. If char token is not null then set prefix to char token's value.
      if (char_token) prefix = char_token->value;
      // 3. If prefix is not the empty string and not options's prefix code point:
      if (!prefix.empty() && prefix != options_.prefix_code_point) {
        // 1. Append prefix to the end of parser's pending fixed value.
        pending_fixed_value_ += prefix;
        // 2. Set prefix to the empty string.
        prefix.clear();
      }
      // 4. Run maybe add a part from the pending fixed value given parser.
      TRY(maybe_add_part_from_pending_fixed_value());
      // 5. Let modifier token be the result of running try to consume a modifier token.
      const Token* modifier_token = try_consume_modifier_token();
      // 6. Run add a part given parser, prefix, name token, regexp or wildcard token, the empty
      //    string, and modifier token.
      TRY(add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
      // 7. Continue.
      continue;
    }
    // 5. Let fixed token be char token.
    const Token* fixed_token = char_token;
    // 6. If fixed token is null, then set fixed token to the result of running try to consume a
    //    token given parser and "escaped-char".
    if (!fixed_token) fixed_token = try_consume_token(TokenType::EscapedChar);
    // 7. If fixed token is not null:
    if (fixed_token) {
      // 1. Append fixed token's value to parser's pending fixed value.
      pending_fixed_value_ += fixed_token->value;
      // 2. Continue.
      continue;
    }
    // 8. Let open token be the result of running try to consume a token given parser and "open".
    // 9. If open token is not null:
    if (try_consume_token(TokenType::Open)) {
      // 1. Let prefix be the result of running consume text given parser.
      std::string prefix = consume_text();
      // 2. Set name token to the result of running try to consume a token given parser and "name".
      name_token = try_consume_token(TokenType::Name);
      // 3. Set regexp or wildcard token to the result of running try to consume a regexp or
      //    wildcard token given parser and name token.
      regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
      // 4. Let suffix be the result of running consume text given parser.
      std::string suffix = consume_text();
      // 5. Run consume a required token given parser and "close".
      if (!try_consume_token(TokenType::Close))
        return base::fail("invalid pattern: group is not closed");
      // 6. Set modifier token to the result of running try to consume a modifier token.
      const Token* modifier_token = try_consume_modifier_token();
      // 7. Run add a part given parser, prefix, name token, regexp or wildcard token, suffix, and
      //    modifier token.
      TRY(add_part(std::move(prefix), name_token, regexp_or_wildcard_token, std::move(suffix),
                   modifier_token));
      // 8. Continue.
      continue;
    }
    // 10. Run maybe add a part from the pending fixed value given parser.
    TRY(maybe_add_part_from_pending_fixed_value());
    // 11. Run consume a required token given parser and "end".
    if (!try_consume_token(TokenType::End)) return base::fail("invalid pattern syntax");
  }
  // 5. Return parser's part list.
  return std::move(parts_);
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                      const EncodingCallback& encoding_callback) {
  // 1. Let parser be a new pattern parser whose encoding callback is encoding callback and
  //    segment wildcard regexp is the result of running generate a segment wildcard regexp given
  //    options.
  // 2. Set parser's token list to the result of running tokenize given input and "strict".
  auto tokens = TRY(tokenize(input, TokenizePolicy::Strict));
  return PatternParser(std::move(tokens), options, encoding_callback).run();
}

}  // namespace url::pattern
