// Matching input from web pages: very long URLs and strings that make backtracking engines
// explode must give an answer (a result, or for a regular expression that runs too long a
// failure) without crashing or exhausting the stack.
#include <gtest/gtest.h>

#include <string>

#include "url/url_pattern.h"

namespace {

constexpr std::size_t kTwoMiB = 2 * 1024 * 1024;

url::URLPattern compile(const url::URLPatternInput& input) {
  auto created = url::URLPattern::create(input);
  EXPECT_TRUE(created.ok()) << created.error();
  return std::move(*created);
}

std::string repeat(std::string_view unit, std::size_t total_bytes) {
  std::string out;
  out.reserve(total_bytes + unit.size());
  while (out.size() < total_bytes) out += unit;
  return out;
}

TEST(UrlPatternHostile, PolicyPatternsOnLongUrls) {
  struct Case {
    const char* name;
    std::string url;
    bool panel;
    bool subdomain;
  } cases[] = {
      {"long path", "https://panel.orvel.example/" + repeat("a", kTwoMiB), true, true},
      {"long query", "https://panel.orvel.example/?" + repeat("q=1&", kTwoMiB), true, true},
      {"long fragment", "https://a.orvel.example/#" + repeat("#", kTwoMiB), false, true},
      {"long percent-encoding", "https://a.orvel.example/" + repeat("%zz\x01 ", kTwoMiB), false,
       true},
      {"many labels", "https://" + repeat("a.", kTwoMiB) + "orvel.example/", false, true},
      {"many labels elsewhere", "https://" + repeat("a.", kTwoMiB) + "orvel.example.evil/", false,
       false},
      {"long userinfo", "https://" + repeat("u:", kTwoMiB) + "@panel.orvel.example/", true, true},
      // "*" is no forbidden host code point: this is a valid host, and a subdomain.
      {"long host of asterisks", "https://" + repeat("*", kTwoMiB) + ".orvel.example/", false,
       true},
      {"long host with a forbidden code point",
       "https://" + repeat("<", kTwoMiB) + ".orvel.example/", false, false},
  };
  url::URLPattern panel = compile(std::string("https://panel.orvel.example"));
  url::URLPattern subdomain = compile(std::string("https://*.orvel.example"));
  for (const Case& c : cases) {
    auto panel_result = panel.test(c.url);
    auto subdomain_result = subdomain.test(c.url);
    ASSERT_TRUE(panel_result.ok()) << c.name;
    ASSERT_TRUE(subdomain_result.ok()) << c.name;
    EXPECT_EQ(*panel_result, c.panel) << c.name;
    EXPECT_EQ(*subdomain_result, c.subdomain) << c.name;
  }
}

// The cases name only the pathname of each pattern; GCC 12 warns about the fields a designated
// initializer leaves out, which is what designated initializers are for.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Patterns that go to the regular expression engine, against input shaped to make it backtrack.
// A match that gives up is a failure, never a crash; nothing here may report a match.
TEST(UrlPatternHostile, RegularExpressionsOnPathologicalInput) {
  struct Case {
    const char* name;
    url::URLPatternInit pattern;
    std::string pathname;
  } cases[] = {
      {"nested quantifiers", {.pathname = "/((?:a+)+)b"}, "/" + repeat("a", 64) + "c"},
      {"nested quantifiers, long", {.pathname = "/((?:a|a)+)b"}, "/" + repeat("a", 4096) + "c"},
      {"segments", {.pathname = "/:a/:b/:c/:d/x"}, repeat("/", 1) + repeat("a/", kTwoMiB / 8)},
      {"repeated segments", {.pathname = "/:a+/x"}, "/" + repeat("a/", kTwoMiB / 8)},
      {"long lazy segment", {.pathname = "/:a/x"}, "/" + repeat("a", kTwoMiB)},
      {"optional groups", {.pathname = "/:a?/:b?/:c?/:d?/:e?/y"}, repeat("/a", 4096)},
  };
  for (const Case& c : cases) {
    url::URLPattern pattern = compile(c.pattern);
    url::URLPatternInit input;
    input.pathname = c.pathname;
    auto result = pattern.test(input);
    if (result.ok()) {
      EXPECT_FALSE(*result) << c.name;
    }
  }
}

// Deeply nested pattern syntax is parsed without recursion on it.
TEST(UrlPatternHostile, DeeplyNestedPatternSyntax) {
  const std::size_t depth = 100000;
  struct Case {
    const char* name;
    std::string pathname;
  } cases[] = {
      {"braces", repeat("{", depth) + repeat("}", depth)},
      {"regexp groups", "/(" + repeat("(?:", depth) + "a" + repeat(")", depth) + ")"},
      {"escapes", repeat("\\", 2 * depth)},
      {"modifiers", repeat("*?", depth)},
  };
  for (const Case& c : cases) {
    url::URLPatternInit init;
    init.pathname = c.pathname;
    auto created = url::URLPattern::create(init);
    if (!created) continue;  // Refused as invalid: an acceptable answer.
    url::URLPatternInit input;
    input.pathname = "/a";
    (void)created->test(input);
  }
}

}  // namespace
