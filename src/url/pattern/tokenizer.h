// The tokenizer of the URL Pattern Standard.
// https://urlpattern.spec.whatwg.org/#tokenizing
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

// https://urlpattern.spec.whatwg.org/#token
struct Token {
  TokenType type = TokenType::InvalidChar;
  // Byte offset of the token in the input (the standard counts code points; only the differences
  // between offsets are ever used, so bytes of UTF-8 serve as well).
  std::size_t index = 0;
  std::string value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, bool first);

// Decodes the code point of UTF-8 `input` at `index` and its length in bytes. A malformed sequence
// reads as one U+FFFD of length 1, so any byte string can be walked.
char32_t decode_code_point(std::string_view input, std::size_t index, std::size_t& length);

}  // namespace url::pattern
