// A compiled component of a URL pattern: its pattern string and the matcher of its regular
// expression.
// https://urlpattern.spec.whatwg.org/#component
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/pattern/matcher.h"
#include "url/pattern/part.h"
#include "url/pattern/pattern_parser.h"
#include "url/url.h"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#component
struct Component {
  std::string pattern_string;
  // The regular expression of the standard, in ECMAScript syntax, anchored with ^ and $.
  std::string regular_expression;
  std::vector<std::string> group_name_list;
  bool has_regexp_groups = false;
  std::shared_ptr<const Matcher> matcher;

  // Runs the regular expression against input: no value when it does not match, otherwise the
  // value of each group of group_name_list (absent for a group that took no part in the match).
  Result<std::optional<Captures>> exec(std::string_view input) const {
    return matcher->exec(input);
  }
};

// https://urlpattern.spec.whatwg.org/#compile-a-component
Result<Component> compile_component(std::string_view input,
                                    const EncodingCallback& encoding_callback,
                                    const Options& options);

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
std::pair<std::string, std::vector<std::string>> generate_regular_expression_and_name_list(
    const PartList& parts, const Options& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const PartList& parts, const Options& options);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
Result<bool> protocol_component_matches_special_scheme(const Component& protocol_component);

}  // namespace url::pattern
