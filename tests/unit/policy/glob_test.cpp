#include <string_view>

#include <gtest/gtest.h>

#include "policy/policy.h"

namespace {

TEST(Glob, MatchesWindowLabels) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"*", "anything", true},
      {"**", "x", true},
      {"m*n", "main", true},
      {"m*n", "mains", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "é", true},
      {"??", "é", false},
      // Ill-formed UTF-8 counts as the page reads it: one character per U+FFFD it becomes.
      {"?", "\xF0", true},
      {"??",
       "\xC3"
       "a",
       true},
      {"?", "\xE2\x82", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abc", true},
      {"a*b", "aXbYc", false},
      {"*a", "bbba", true},
      {"*a*a*a", "aaa", true},
      {"*a*a*a*", "aa", false},
      {"panel-*", "panel-2", true},
      {"panel-*", "panel", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy::glob_match(c.pattern, c.label), c.matches)
        << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
  }
}

}  // namespace
