// Regular expression groups of patterns, which run on ICU's engine: ECMAScript ('v' flag) syntax
// that ICU would read differently is translated or refused.
#include <gtest/gtest.h>

#include <string>

#include "url/url_pattern.h"

namespace {

TEST(UrlPatternRegexp, SyntaxThatEcmaScriptRefusesIsATypeError) {
  const char* const cases[] = {
      "/(\\m)",     // identity escape of a letter
      "/(\\Q)",     // ICU's quoting escape
      "/(\\e)",     // ICU's escape character
      "/(\\h)",     // ICU's horizontal white space
      "/(a{)",      // lone brace
      "/(a})",      // lone closing brace
      "/(a])",      // lone closing bracket
      "/([(])",     // unescaped syntax character in a class
      "/([a|b])",   // likewise
      "/([::])",    // reserved double punctuator
      "/(\\u{61)",  // unterminated code point escape
      "/(?<x>a)",   // a group may not begin with "?" (the tokenizer refuses it)
  };
  for (const char* pathname : cases) {
    url::URLPatternInit init;
    init.pathname = pathname;
    EXPECT_FALSE(url::URLPattern::create(init).ok()) << pathname;
  }
}

TEST(UrlPatternRegexp, MatchesAsEcmaScriptWould) {
  struct Case {
    const char* pathname_pattern;
    const char* pathname;
    bool matches;
    const char* group;  // value of group "0" when it matches
  } cases[] = {
      {"/(\\d+)", "/123", true, "123"},
      {"/(\\d+)", "/12a", false, nullptr},
      {"/(\\u{61}+)", "/aaa", true, "aaa"},
      {"/(\\p{Lu}+)", "/ABC", true, "ABC"},
      {"/(\\p{Lu}+)", "/ABc", false, nullptr},
      {"/(a{2})", "/aa", true, "aa"},
      {"/(a{2,})", "/a", false, nullptr},
      {"/(a{1,2}b)", "/aab", true, "aab"},
      {"/([\\d&&[0-4]]+)", "/1234", true, "1234"},
      {"/([\\d&&[0-4]]+)", "/1235", false, nullptr},
      {"/([\\w--[a-z]]+)", "/AB_9", true, "AB_9"},
      {"/([\\w--[a-z]]+)", "/ABc", false, nullptr},
      // ":" in a class is a character, not the start of a POSIX class.
      {"/([:a]+)", "/a:a", true, "a:a"},
      {"/(a|ab)(c|bcd)", "/abcd", true, "a"},
  };
  for (const Case& c : cases) {
    url::URLPatternInit init;
    init.pathname = c.pathname_pattern;
    auto pattern = url::URLPattern::create(init);
    ASSERT_TRUE(pattern.ok()) << c.pathname_pattern << ": " << pattern.error();
    EXPECT_TRUE(pattern->has_regexp_groups());
    url::URLPatternInit input;
    input.pathname = c.pathname;
    auto result = pattern->exec(input);
    ASSERT_TRUE(result.ok()) << c.pathname_pattern;
    ASSERT_EQ(result->has_value(), c.matches) << c.pathname_pattern << " on " << c.pathname;
    if (!c.matches) continue;
    ASSERT_FALSE((*result)->pathname.groups.empty());
    EXPECT_EQ((*result)->pathname.groups[0].second, std::optional<std::string>(c.group))
        << c.pathname_pattern;
  }
}

}  // namespace
