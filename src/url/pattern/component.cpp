#include "url/pattern/component.h"

#include "base/try.h"

#include "url/pattern/tokenizer.h"

namespace url::pattern {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char32_t first_code_point(std::string_view value) {
  std::size_t length = 0;
  return decode_code_point(value, 0, length);
}

// The last code point of `value`, as its UTF-8 bytes.
std::string_view last_code_point(std::string_view value) {
  std::size_t start = value.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(value[start]) & 0xC0) == 0x80) --start;
  return value.substr(start);
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
std::pair<std::string, std::vector<std::string>> generate_regular_expression_and_name_list(
    const PartList& parts, const Options& options) {
  // 1. Let result be "^".
  std::string result = "^";
  // 2. Let name list be a new list.
  std::vector<std::string> name_list;
  std::string segment_wildcard_regexp = generate_segment_wildcard_regexp(options);
  // 3. For each part of part list:
  for (const Part& part : parts) {
    const char* modifier = modifier_to_string(part.modifier);
    // 1. If part's type is "fixed-text":
    if (part.type == PartType::FixedText) {
      // 1. If part's modifier is "none", then append the result of running escape a regexp string
      //    given part's value to the end of result.
      if (part.modifier == Modifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        // 2. Otherwise: append "(?:", the escaped value, ")" and the modifier.
        result += "(?:" + escape_regexp_string(part.value) + ")" + modifier;
      }
      // 3. Continue.
      continue;
    }
    // 2. Assert: part's name is not the empty string.
    // 3. Append part's name to name list.
    name_list.push_back(part.name);
    // 4. Let regexp value be part's value.
    std::string regexp_value = part.value;
    // 5. If part's type is "segment-wildcard", then set regexp value to the result of running
    //    generate a segment wildcard regexp given options.
    if (part.type == PartType::SegmentWildcard) regexp_value = segment_wildcard_regexp;
    // 6. Otherwise if part's type is "full-wildcard", then set regexp value to full wildcard
    //    regexp value.
    else if (part.type == PartType::FullWildcard)
      regexp_value = full_wildcard_regexp_value;
    // 7. If part's prefix is the empty string and part's suffix is the empty string:
    if (part.prefix.empty() && part.suffix.empty()) {
      // 1. If part's modifier is "none" or "optional": "(" regexp value ")" modifier.
      if (part.modifier == Modifier::None || part.modifier == Modifier::Optional)
        result += "(" + regexp_value + ")" + modifier;
      // 2. Otherwise: "((?:" regexp value ")" modifier ")".
      else
        result += "((?:" + regexp_value + ")" + modifier + ")";
      // 3. Continue.
      continue;
    }
    std::string prefix = escape_regexp_string(part.prefix);
    std::string suffix = escape_regexp_string(part.suffix);
    // 8. If part's modifier is "none" or "optional":
    if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
      // "(?:" prefix "(" regexp value ")" suffix ")" modifier.
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier;
      continue;
    }
    // 9. Assert: part's modifier is "zero-or-more" or "one-or-more".
    // 10. Assert: part's prefix is not the empty string or part's suffix is not the empty string.
    // 11-24. "(?:" prefix "((?:" regexp ")(?:" suffix prefix "(?:" regexp "))*)" suffix ")",
    //        followed by "?" when the modifier is "zero-or-more".
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
              "(?:" + regexp_value + "))*)" + suffix + ")";
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  // 4. Append "$" to the end of result.
  result += "$";
  // 5. Return (result, name list).
  return {std::move(result), std::move(name_list)};
}

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const PartList& parts, const Options& options) {
  // 1. Let result be the empty string.
  std::string result;
  std::string segment_wildcard_regexp = generate_segment_wildcard_regexp(options);
  // 2. Let index list be the result of getting the indices for part list.
  // 3. For each index of index list:
  for (std::size_t index = 0; index < parts.size(); ++index) {
    // 1. Let part be part list[index].
    const Part& part = parts[index];
    // 2. Let previous part be part list[index - 1] if index is greater than 0, otherwise null.
    const Part* previous_part = index > 0 ? &parts[index - 1] : nullptr;
    // 3. Let next part be part list[index + 1] if index is less than index list's size - 1,
    //    otherwise null.
    const Part* next_part = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    // 4. If part's type is "fixed-text" then:
    if (part.type == PartType::FixedText) {
      // 1. If part's modifier is "none" then: append the escaped value and continue.
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      // 2. Append "{", the escaped value, "}" and the modifier; continue.
      result += "{" + escape_pattern_string(part.value) + "}" + modifier_to_string(part.modifier);
      continue;
    }
    // 5. Let custom name be true if part's name[0] is not an ASCII digit; otherwise false.
    bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    // 6. Let needs grouping be true if at least one of the following are true, otherwise let it
    //    be false: part's suffix is not the empty string; part's prefix is not the empty string
    //    and is not options's prefix code point.
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);
    // 7. If all of the following are true: needs grouping is false; custom name is true; part's
    //    type is "segment-wildcard"; part's modifier is "none"; next part is not null; next
    //    part's prefix is the empty string; next part's suffix is the empty string:
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next_part && next_part->prefix.empty() &&
        next_part->suffix.empty()) {
      // 1. If next part's type is "fixed-text": set needs grouping to true if is a valid name
      //    code point given next part's value's first code point and false is true.
      if (next_part->type == PartType::FixedText) {
        if (!next_part->value.empty() &&
            is_valid_name_code_point(first_code_point(next_part->value), false))
          needs_grouping = true;
      } else {
        // 2. Otherwise: set needs grouping to true if next part's name[0] is an ASCII digit.
        if (!next_part->name.empty() && is_ascii_digit(next_part->name[0])) needs_grouping = true;
      }
    }
    // 8. If all of the following are true: needs grouping is false; part's prefix is the empty
    //    string; previous part is not null; previous part's type is "fixed-text"; previous part's
    //    value's last code point is options's prefix code point: set needs grouping to true.
    if (!needs_grouping && part.prefix.empty() && previous_part &&
        previous_part->type == PartType::FixedText && !previous_part->value.empty() &&
        !options.prefix_code_point.empty() &&
        last_code_point(previous_part->value) == options.prefix_code_point)
      needs_grouping = true;
    // 9. Assert: part's name is not the empty string or null.
    // 10. If needs grouping is true, then append "{" to the end of result.
    if (needs_grouping) result += "{";
    // 11. Append the result of running escape a pattern string given part's prefix.
    result += escape_pattern_string(part.prefix);
    // 12. If custom name is true: append ":" and part's name.
    if (custom_name) result += ":" + part.name;
    // 13. If part's type is "regexp" then: append "(", part's value, ")".
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      // 14. Otherwise if part's type is "segment-wildcard" and custom name is false: append "(",
      //     the segment wildcard regexp, ")".
      result += "(" + segment_wildcard_regexp + ")";
    } else if (part.type == PartType::FullWildcard) {
      // 15. Otherwise if part's type is "full-wildcard":
      // 1. If custom name is false and one of the following is true: previous part is null;
      //    previous part's type is "fixed-text"; previous part's modifier is not "none"; needs
      //    grouping is true; part's prefix is not the empty string: append "*".
      if (!custom_name &&
          (!previous_part || previous_part->type == PartType::FixedText ||
           previous_part->modifier != Modifier::None || needs_grouping || !part.prefix.empty()))
        result += "*";
      // 2. Otherwise: append "(", full wildcard regexp value, ")".
      else
        result += std::string("(") + full_wildcard_regexp_value + ")";
    }
    // 16. If all of the following are true: part's type is "segment-wildcard"; custom name is
    //     true; part's suffix is not the empty string; is a valid name code point given part's
    //     suffix's first code point and false is true: append U+005C (\).
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false))
      result += "\\";
    // 17. Append the result of running escape a pattern string given part's suffix.
    result += escape_pattern_string(part.suffix);
    // 18. If needs grouping is true, then append "}" to the end of result.
    if (needs_grouping) result += "}";
    // 19. Append the result of running convert a modifier to a string given part's modifier.
    result += modifier_to_string(part.modifier);
  }
  // 4. Return result.
  return result;
}

// https://urlpattern.spec.whatwg.org/#compile-a-component
Result<Component> compile_component(std::string_view input,
                                    const EncodingCallback& encoding_callback,
                                    const Options& options) {
  // 1. Let part list be the result of running parse a pattern string given input, options, and
  //    encoding callback.
  auto parts = TRY(parse_pattern_string(input, options, encoding_callback));
  // 2. Let (regular expression string, name list) be the result of running generate a regular
  //    expression and name list given part list and options.
  auto [regular_expression, name_list] = generate_regular_expression_and_name_list(parts, options);
  // 3-5. Let flags be "v" (or "vi" when options's ignore case is true) and compile the regular
  //      expression; an exception is a TypeError.
  auto matcher = TRY(Matcher::create(parts, regular_expression, options.ignore_case));
  Component component;
  // 6. Let pattern string be the result of running generate a pattern string given part list and
  //    options.
  component.pattern_string = generate_pattern_string(parts, options);
  // 7. Let has regexp groups be false.
  // 8. For each part of part list: if part's type is "regexp", then set has regexp groups to true.
  for (const Part& part : parts)
    if (part.type == PartType::Regexp) component.has_regexp_groups = true;
  // 9. Return a new component.
  component.regular_expression = std::move(regular_expression);
  component.group_name_list = std::move(name_list);
  component.matcher = std::move(matcher);
  return component;
}

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
Result<bool> protocol_component_matches_special_scheme(const Component& protocol_component) {
  // 1. Let special scheme list be a list populated with all of the special schemes.
  // 2. For each scheme of special scheme list:
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    // 1. Let test result be RegExpBuiltinExec(protocol component's regular expression, scheme).
    // 2. If test result is not null, then return true.
    if (TRY(protocol_component.exec(scheme))) return true;
  }
  // 3. Return false.
  return false;
}

}  // namespace url::pattern
