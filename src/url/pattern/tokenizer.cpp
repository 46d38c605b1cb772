#include "url/pattern/tokenizer.h"

#include <unicode/uchar.h>

namespace url::pattern {

char32_t decode_code_point(std::string_view input, std::size_t index, std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
  unsigned char lead = byte(index);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    needed = 1, code_point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    needed = 2, code_point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    needed = 3, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return 0xFFFD;
  }
  if (index + needed >= input.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= needed; ++i) {
    unsigned char next = byte(index + i);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0xFFFD;
  length = needed + 1;
  return code_point;
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, bool first) {
  // 1. If first is true return the result of checking if code point is contained in the
  //    IdentifierStart set of code points.
  if (first)
    return code_point == '$' || code_point == '_' ||
           u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ID_START);
  // 2. Otherwise return the result of checking if code point is contained in the IdentifierPart
  //    set of code points.
  return code_point == '$' || code_point == 0x200C || code_point == 0x200D ||
         u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ID_CONTINUE);
}

namespace {

bool is_ascii(char32_t code_point) { return code_point < 0x80; }

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run();

 private:
  // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
  void get_next_code_point() {
    std::size_t length = 0;
    code_point_ = decode_code_point(input_, next_index_, length);
    next_index_ += length;
  }

  // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    tokens_.push_back(
        Token{type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  // Returns false when the policy is strict and tokenizing must fail.
  bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    // 1. If tokenizer's policy is "strict", then throw a TypeError.
    if (policy_ == TokenizePolicy::Strict) return false;
    // 2. Run add a token with default length given tokenizer, "invalid-char", next position, and
    //    value position.
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

Result<std::vector<Token>> Tokenizer::run() {
  auto error = [] { return base::fail("invalid pattern syntax"); };
  // 4. While tokenizer's index is less than tokenizer's input's code point length:
  while (index_ < input_.size()) {
    // 1. Run seek and get the next code point given tokenizer and tokenizer's index.
    seek_and_get_next_code_point(index_);
    // 2. If tokenizer's code point is U+002A (*):
    if (code_point_ == '*') {
      add_token_with_default_position_and_length(TokenType::Asterisk);
      continue;
    }
    // 3. If tokenizer's code point is U+002B (+) or U+003F (?):
    if (code_point_ == '+' || code_point_ == '?') {
      add_token_with_default_position_and_length(TokenType::OtherModifier);
      continue;
    }
    // 4. If tokenizer's code point is U+005C (\):
    if (code_point_ == '\\') {
      // 1. If tokenizer's index is equal to tokenizer's input's code point length − 1:
      if (index_ == input_.size() - 1) {
        if (!process_tokenizing_error(next_index_, index_)) return error();
        continue;
      }
      // 2. Let escaped index be tokenizer's next index.
      std::size_t escaped_index = next_index_;
      // 3. Run get the next code point given tokenizer.
      get_next_code_point();
      // 4. Run add a token with default length given tokenizer, "escaped-char", tokenizer's next
      //    index, and escaped index.
      add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
      continue;
    }
    // 5. If tokenizer's code point is U+007B ({):
    if (code_point_ == '{') {
      add_token_with_default_position_and_length(TokenType::Open);
      continue;
    }
    // 6. If tokenizer's code point is U+007D (}):
    if (code_point_ == '}') {
      add_token_with_default_position_and_length(TokenType::Close);
      continue;
    }
    // 7. If tokenizer's code point is U+003A (:):
    if (code_point_ == ':') {
      // 1. Let name position be tokenizer's next index.
      std::size_t name_position = next_index_;
      // 2. Let name start be name position.
      std::size_t name_start = name_position;
      // 3. While name position is less than tokenizer's input's code point length:
      while (name_position < input_.size()) {
        // 1. Run seek and get the next code point given tokenizer and name position.
        seek_and_get_next_code_point(name_position);
        // 2. Let first code point be true if name position equals name start and false otherwise.
        bool first_code_point = name_position == name_start;
        // 3. Let valid code point be the result of running is a valid name code point.
        // 4. If valid code point is false break.
        if (!is_valid_name_code_point(code_point_, first_code_point)) break;
        // 5. Set name position to tokenizer's next index.
        name_position = next_index_;
      }
      // 4. If name position is less than or equal to name start:
      if (name_position <= name_start) {
        if (!process_tokenizing_error(name_start, index_)) return error();
        continue;
      }
      // 5. Run add a token with default length given tokenizer, "name", name position, and name
      //    start.
      add_token_with_default_length(TokenType::Name, name_position, name_start);
      continue;
    }
    // 8. If tokenizer's code point is U+0028 (():
    if (code_point_ == '(') {
      // 1. Let depth be 1.
      int depth = 1;
      // 2. Let regexp position be tokenizer's next index.
      std::size_t regexp_position = next_index_;
      // 3. Let regexp start be regexp position.
      std::size_t regexp_start = regexp_position;
      // 4. Let error be false.
      bool failed = false;
      // 5. While regexp position is less than tokenizer's input's code point length:
      while (regexp_position < input_.size()) {
        // 1. Run seek and get the next code point given tokenizer and regexp position.
        seek_and_get_next_code_point(regexp_position);
        // 2. If tokenizer's code point is not an ASCII code point:
        if (!is_ascii(code_point_)) {
          if (!process_tokenizing_error(regexp_start, index_)) return error();
          failed = true;
          break;
        }
        // 3. If regexp position equals regexp start and tokenizer's code point is U+003F (?):
        if (regexp_position == regexp_start && code_point_ == '?') {
          if (!process_tokenizing_error(regexp_start, index_)) return error();
          failed = true;
          break;
        }
        // 4. If tokenizer's code point is U+005C (\):
        if (code_point_ == '\\') {
          // 1. If regexp position equals tokenizer's input's code point length − 1:
          if (regexp_position == input_.size() - 1) {
            if (!process_tokenizing_error(regexp_start, index_)) return error();
            failed = true;
            break;
          }
          // 2. Run get the next code point given tokenizer.
          get_next_code_point();
          // 3. If tokenizer's code point is not an ASCII code point:
          if (!is_ascii(code_point_)) {
            if (!process_tokenizing_error(regexp_start, index_)) return error();
            failed = true;
            break;
          }
          // 4. Set regexp position to tokenizer's next index.
          regexp_position = next_index_;
          continue;
        }
        // 5. If tokenizer's code point is U+0029 ()):
        if (code_point_ == ')') {
          // 1. Decrement depth by 1.
          --depth;
          // 2. If depth is 0: set regexp position to tokenizer's next index and break.
          if (depth == 0) {
            regexp_position = next_index_;
            break;
          }
        } else if (code_point_ == '(') {
          // 6. Otherwise if tokenizer's code point is U+0028 (():
          // 1. Increment depth by 1.
          ++depth;
          // 2. If regexp position equals tokenizer's input's code point length − 1:
          if (regexp_position == input_.size() - 1) {
            if (!process_tokenizing_error(regexp_start, index_)) return error();
            failed = true;
            break;
          }
          // 3. Let temporary position be tokenizer's next index.
          std::size_t temporary_position = next_index_;
          // 4. Run get the next code point given tokenizer.
          get_next_code_point();
          // 5. If tokenizer's code point is not U+003F (?):
          if (code_point_ != '?') {
            if (!process_tokenizing_error(regexp_start, index_)) return error();
            failed = true;
            break;
          }
          // 6. Set tokenizer's next index to temporary position.
          next_index_ = temporary_position;
        }
        // 7. Set regexp position to tokenizer's next index.
        regexp_position = next_index_;
      }
      // 6. If error is true continue.
      if (failed) continue;
      // 7. If depth is not zero:
      if (depth != 0) {
        if (!process_tokenizing_error(regexp_start, index_)) return error();
        continue;
      }
      // 8. Let regexp length be regexp position − regexp start − 1.
      std::size_t regexp_length = regexp_position - regexp_start - 1;
      // 9. If regexp length is zero:
      if (regexp_length == 0) {
        if (!process_tokenizing_error(regexp_start, index_)) return error();
        continue;
      }
      // 10. Run add a token given tokenizer, "regexp", regexp position, regexp start, and regexp
      //     length.
      add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
      continue;
    }
    // 9. Run add a token with default position and length given tokenizer and "char".
    add_token_with_default_position_and_length(TokenType::Char);
  }
  // 5. Run add a token with default length given tokenizer, "end", tokenizer's index, and
  //    tokenizer's index.
  add_token_with_default_length(TokenType::End, index_, index_);
  // 6. Return tokenizer's token list.
  return std::move(tokens_);
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#tokenize
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace url::pattern
