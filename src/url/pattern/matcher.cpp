#include "url/pattern/matcher.h"

#include "base/try.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/ascii.h"

namespace url::pattern {

namespace {

// ICU counts its time limit in steps of its match engine, "on the order of milliseconds" each
// (about 0.4 ms here). A component match that takes longer than about 0.1 s is hostile.
constexpr int32_t kTimeLimitSteps = 250;
// The backtracking stack lives on the heap; this bounds its size.
constexpr int32_t kStackLimitBytes = 16 * 1024 * 1024;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool equals(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? base::ascii_iequals(a, b) : a == b;
}

// ECMAScript's '.' stops at these line terminators: U+000A, U+000D, U+2028, U+2029.
bool has_line_terminator(std::string_view text) {
  return text.find_first_of("\n\r") != std::string_view::npos ||
         text.find("\xE2\x80\xA8") != std::string_view::npos ||
         text.find("\xE2\x80\xA9") != std::string_view::npos;
}

class IcuMatcher final : public Matcher {
 public:
  IcuMatcher(std::unique_ptr<icu::RegexPattern> pattern, std::vector<bool> empty_is_unmatched)
      : pattern_(std::move(pattern)), empty_is_unmatched_(std::move(empty_is_unmatched)) {}

  Result<std::optional<Captures>> exec(std::string_view input) const override {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(input.data(), static_cast<int32_t>(input.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
    if (U_FAILURE(status)) return base::fail("regular expression engine failed");
    matcher->setTimeLimit(kTimeLimitSteps, status);
    matcher->setStackLimit(kStackLimitBytes, status);
    bool matched = matcher->matches(status);
    if (status == U_REGEX_TIME_OUT) return base::fail("pattern match took too long");
    if (status == U_REGEX_STACK_OVERFLOW) return base::fail("pattern match ran out of stack");
    if (U_FAILURE(status)) return base::fail("regular expression engine failed");
    if (!matched) return std::optional<Captures>{};
    Captures captures;
    captures.reserve(empty_is_unmatched_.size());
    int32_t engine_groups = matcher->groupCount();
    for (std::size_t i = 1; i <= empty_is_unmatched_.size(); ++i) {
      int32_t group = static_cast<int32_t>(i);
      if (group > engine_groups || matcher->start(group, status) < 0 || U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        captures.emplace_back();
        continue;
      }
      std::string value;
      matcher->group(group, status).toUTF8String(value);
      if (value.empty() && empty_is_unmatched_[i - 1]) {
        captures.emplace_back();
        continue;
      }
      captures.emplace_back(std::move(value));
    }
    return std::optional<Captures>(std::move(captures));
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
  // ECMAScript rejects an iteration of a quantified group that matches the empty string
  // (RepeatMatcher's empty check), so "(x)?" never captures "": the group is undefined instead.
  // ICU does capture "". This marks the groups of that shape, one per group.
  std::vector<bool> empty_is_unmatched_;
};

// Fixed text only, or fixed text around one full wildcard: compared directly. With ignore case
// the comparison is ASCII-only, so an input outside ASCII (where Unicode case folding could
// matter) goes to the regular expression engine.
class DirectMatcher final : public Matcher {
 public:
  DirectMatcher(std::string prefix, std::optional<std::string> suffix, bool ignore_case,
                std::unique_ptr<Matcher> fallback)
      : prefix_(std::move(prefix)),
        suffix_(std::move(suffix)),
        ignore_case_(ignore_case),
        fallback_(std::move(fallback)) {}

  Result<std::optional<Captures>> exec(std::string_view input) const override {
    if (ignore_case_ && !is_ascii(input)) return fallback_->exec(input);
    // No wildcard: the whole input is the fixed text.
    if (!suffix_) {
      if (!equals(input, prefix_, ignore_case_)) return std::optional<Captures>{};
      return std::optional<Captures>(Captures{});
    }
    if (input.size() < prefix_.size() + suffix_->size()) return std::optional<Captures>{};
    if (!equals(input.substr(0, prefix_.size()), prefix_, ignore_case_) ||
        !equals(input.substr(input.size() - suffix_->size()), *suffix_, ignore_case_))
      return std::optional<Captures>{};
    std::string_view middle =
        input.substr(prefix_.size(), input.size() - prefix_.size() - suffix_->size());
    if (has_line_terminator(middle)) return std::optional<Captures>{};
    return std::optional<Captures>(Captures{std::string(middle)});
  }

 private:
  std::string prefix_;
  // Present when a full wildcard sits between prefix and suffix.
  std::optional<std::string> suffix_;
  bool ignore_case_;
  std::unique_ptr<Matcher> fallback_;
};

Result<std::unique_ptr<IcuMatcher>> compile_icu(const std::string& regular_expression,
                                                std::vector<bool> empty_is_unmatched,
                                                bool ignore_case) {
  const std::string source = TRY(ecmascript_to_icu(regular_expression));
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source),
                                 ignore_case ? UREGEX_CASE_INSENSITIVE : 0, parse_error, status));
  if (U_FAILURE(status) || !pattern) return base::fail("invalid regular expression in pattern");
  return std::make_unique<IcuMatcher>(std::move(pattern), std::move(empty_is_unmatched));
}

}  // namespace

Result<std::string> ecmascript_to_icu(std::string_view source) {
  // The generated expression always begins with ^ and ends with $.
  if (source.size() >= 2) source = source.substr(1, source.size() - 2);
  std::string result;
  result.reserve(source.size() + 16);
  int class_depth = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\\' && i + 1 < source.size()) {
      char next = source[++i];
      switch (next) {
        case 'd':
          result += "[0-9]";
          break;
        case 'D':
          result += "[^0-9]";
          break;
        case 'w':
          result += "[a-zA-Z0-9_]";
          break;
        case 'W':
          result += "[^a-zA-Z0-9_]";
          break;
        case 'u':
        case 'p':
        case 'P':
        case 'q': {
          // \u{...} is ICU's \x{...}; the braces of these escapes are no quantifier.
          result += '\\';
          result += next == 'u' && i + 1 < source.size() && source[i + 1] == '{' ? 'x' : next;
          if (i + 1 < source.size() && source[i + 1] == '{') {
            std::size_t close = source.find('}', i + 1);
            if (close == std::string_view::npos)
              return base::fail("unterminated escape in regular expression");
            result += source.substr(i + 1, close - i);
            i = close;
          }
          break;
        }
        default:
          // With the 'u' and 'v' flags an escaped letter must be one of the defined escapes;
          // ICU gives meaning to others (\Q, \e, \h, \N{...}) that ECMAScript rejects.
          if (((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) &&
              std::string_view("sSbBnrtfvcxpPkq").find(next) == std::string_view::npos)
            return base::fail("invalid escape in regular expression");
          result += c;
          result += next;
      }
      continue;
    }
    if (c == '[') {
      // ECMAScript's "[^]" is any code point; ICU has no empty negated class.
      if (source.substr(i, 3) == "[^]") {
        result += "[\\x{0}-\\x{10FFFF}]";
        i += 2;
        continue;
      }
      ++class_depth;
    } else if (c == ']' && class_depth > 0) {
      --class_depth;
    } else if (class_depth > 0) {
      // In a 'v' class these are syntax characters and must be escaped, and doubled
      // punctuators other than the set operators "&&" and "--" are reserved.
      if (std::string_view("(){}/|").find(c) != std::string_view::npos)
        return base::fail("unescaped syntax character in a character class");
      if (i + 1 < source.size() && source[i + 1] == c &&
          std::string_view("!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos)
        return base::fail("reserved double punctuator in a character class");
      // ICU reads "[:alpha:]" as a POSIX class; in ECMAScript it is a set of characters.
      if (c == ':') {
        result += "\\:";
        continue;
      }
    } else if (c == '.') {
      result += "[^\\n\\r\\u2028\\u2029]";
      continue;
    } else if (c == ']' || c == '}') {
      // With the 'u' and 'v' flags a lone closing bracket or brace is an error.
      return base::fail("lone bracket in regular expression");
    } else if (c == '{') {
      // Outside a class a brace only opens a quantifier: {n}, {n,} or {n,m}.
      std::size_t end = i + 1;
      auto digits = [&] {
        std::size_t start = end;
        while (end < source.size() && source[end] >= '0' && source[end] <= '9') ++end;
        return end > start;
      };
      bool valid = digits();
      if (valid && end < source.size() && source[end] == ',') {
        ++end;
        digits();
      }
      if (!valid || end >= source.size() || source[end] != '}')
        return base::fail("lone brace in regular expression");
      result += source.substr(i, end + 1 - i);
      i = end;
      continue;
    }
    result += c;
  }
  return result;
}

Result<std::shared_ptr<const Matcher>> Matcher::create(const PartList& parts,
                                                       const std::string& regular_expression,
                                                       bool ignore_case) {
  std::vector<bool> empty_is_unmatched;
  for (const Part& part : parts)
    if (part.type != PartType::FixedText)
      empty_is_unmatched.push_back(part.modifier == Modifier::Optional && part.prefix.empty() &&
                                   part.suffix.empty());
  // Look for fixed text with at most one full wildcard (no modifiers) between.
  std::string prefix, suffix;
  bool direct = true, wildcard = false;
  for (const Part& part : parts) {
    if (part.modifier != Modifier::None) {
      direct = false;
      break;
    }
    if (part.type == PartType::FixedText) {
      (wildcard ? suffix : prefix) += part.value;
    } else if (part.type == PartType::FullWildcard && !wildcard) {
      wildcard = true;
      prefix += part.prefix;
      suffix += part.suffix;
    } else {
      direct = false;
      break;
    }
  }
  if (direct && ignore_case && (!is_ascii(prefix) || !is_ascii(suffix))) direct = false;
  if (direct) {
    std::unique_ptr<Matcher> fallback;
    if (ignore_case) {
      fallback = TRY(compile_icu(regular_expression, empty_is_unmatched, ignore_case));
    }
    std::optional<std::string> wildcard_suffix;
    if (wildcard) wildcard_suffix = std::move(suffix);
    return std::shared_ptr<const Matcher>(std::make_shared<DirectMatcher>(
        std::move(prefix), std::move(wildcard_suffix), ignore_case, std::move(fallback)));
  }
  return std::shared_ptr<const Matcher>(
      TRY(compile_icu(regular_expression, empty_is_unmatched, ignore_case)));
}

}  // namespace url::pattern
