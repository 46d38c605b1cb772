// Running a component's regular expression against hostile input.
//
// The input comes from web pages, so matching must stay linear-ish in the input's length and must
// not recurse per character. The shapes that policy-like patterns use (fixed text, one full
// wildcard with fixed text around it) are matched by direct comparison; everything else runs on
// ICU's regular expression engine, whose backtracking stack lives on the heap, with a stack and a
// time limit.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern/part.h"
#include "url/url.h"

namespace url::pattern {

using Captures = std::vector<std::optional<std::string>>;

class Matcher {
 public:
  // `regular_expression` is the ECMAScript source generated from `parts`; it is only compiled
  // when the parts are not one of the shapes matched directly. Fails when the expression does
  // not compile, or uses syntax that ECMAScript's 'v' flag rejects.
  static Result<std::shared_ptr<const Matcher>> create(const PartList& parts,
                                                       const std::string& regular_expression,
                                                       bool ignore_case);

  // No value: no match. A failure: the engine gave up (time or stack limit).
  virtual Result<std::optional<Captures>> exec(std::string_view input) const = 0;
  virtual ~Matcher() = default;
};

// Rewrites ECMAScript ('v' flag) regular expression syntax into ICU's where the two differ in
// meaning: '.' excludes only ECMAScript's line terminators, \d \w and their negations are ASCII,
// \u{...} is ICU's \x{...}. The leading ^ and trailing $ are dropped; the matcher anchors both
// ends itself.
// Fails on an escape that ECMAScript's 'v' flag rejects but ICU would accept (\m, \H, \Q...).
Result<std::string> ecmascript_to_icu(std::string_view source);

}  // namespace url::pattern
