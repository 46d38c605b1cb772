// Parts, the parsed form of a pattern string, and the options that shape their parsing.
// https://urlpattern.spec.whatwg.org/#part
#pragma once

#include <string>
#include <vector>

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

// https://urlpattern.spec.whatwg.org/#part
struct Part {
  PartType type = PartType::FixedText;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

using PartList = std::vector<Part>;

// https://urlpattern.spec.whatwg.org/#options
// The delimiter and prefix code points are held as UTF-8 strings; empty means none.
struct Options {
  std::string delimiter_code_point;
  std::string prefix_code_point;
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#default-options
inline Options default_options() { return {}; }
// https://urlpattern.spec.whatwg.org/#hostname-options
inline Options hostname_options() { return {".", "", false}; }
// https://urlpattern.spec.whatwg.org/#pathname-options
inline Options pathname_options() { return {"/", "/", false}; }

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
inline constexpr const char* full_wildcard_regexp_value = ".*";

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
const char* modifier_to_string(Modifier modifier);

}  // namespace url::pattern
