// The two origin patterns of the command access policy, written as scheme and host only, and
// the page addresses they must admit or refuse.
#include <gtest/gtest.h>

#include <string>

#include "url/url_pattern.h"

namespace {

constexpr const char* kPanelOrigin = "https://panel.orvel.example";
constexpr const char* kSubdomainOrigin = "https://*.orvel.example";

url::URLPattern compile(const char* pattern) {
  auto created = url::URLPattern::create(std::string(pattern));
  EXPECT_TRUE(created.ok()) << pattern << ": " << created.error();
  return std::move(*created);
}

// Written as scheme and host only, the constructor string leaves pathname, search and hash
// absent; creating the pattern turns every absent component into "*". The port is present and
// empty: a hostname with no port after it gives the empty port pattern, which matches only a URL
// whose port is the scheme's default (the URL parser drops a default port, leaving "").
TEST(UrlPatternPolicy, SchemeAndHostPatternsLeaveTheRestWildcards) {
  struct Case {
    const char* pattern;
    const char* hostname;
  } cases[] = {{kPanelOrigin, "panel.orvel.example"}, {kSubdomainOrigin, "*.orvel.example"}};
  for (const Case& c : cases) {
    url::URLPattern pattern = compile(c.pattern);
    EXPECT_EQ(pattern.protocol(), "https") << c.pattern;
    EXPECT_EQ(pattern.username(), "*") << c.pattern;
    EXPECT_EQ(pattern.password(), "*") << c.pattern;
    EXPECT_EQ(pattern.hostname(), c.hostname) << c.pattern;
    EXPECT_EQ(pattern.port(), "") << c.pattern;
    EXPECT_EQ(pattern.pathname(), "*") << c.pattern;
    EXPECT_EQ(pattern.search(), "*") << c.pattern;
    EXPECT_EQ(pattern.hash(), "*") << c.pattern;
    EXPECT_FALSE(pattern.has_regexp_groups()) << c.pattern;
  }
}

// Only an absent path, query or fragment becomes "*". Written out, even empty, they stay as
// written: a trailing "/" is the pathname "/" (the root only), a bare "?" or "#" the empty
// pattern. The policy's patterns are therefore written without them.
TEST(UrlPatternPolicy, WrittenPathQueryAndFragmentStayAsWritten) {
  struct Case {
    const char* pattern;
    const char* pathname;
    const char* search;
    const char* hash;
  } cases[] = {
      {"https://panel.orvel.example/", "/", "*", "*"},
      {"https://panel.orvel.example?", "/", "", "*"},
      {"https://panel.orvel.example#", "/", "", ""},
      {"https://panel.orvel.example/?#", "/", "", ""},
  };
  for (const Case& c : cases) {
    url::URLPattern pattern = compile(c.pattern);
    EXPECT_EQ(pattern.pathname(), c.pathname) << c.pattern;
    EXPECT_EQ(pattern.search(), c.search) << c.pattern;
    EXPECT_EQ(pattern.hash(), c.hash) << c.pattern;
  }
}

TEST(UrlPatternPolicy, PageAddresses) {
  struct Case {
    const char* url;
    bool panel;      // matches "https://panel.orvel.example"
    bool subdomain;  // matches "https://*.orvel.example"
  } cases[] = {
      // The panel itself, at any path, query and fragment.
      {"https://panel.orvel.example/app/whiteboard?standalone=1", true, true},
      {"https://panel.orvel.example", true, true},
      {"https://panel.orvel.example/", true, true},
      {"https://panel.orvel.example/other/page.html?a=1&b=%20#section", true, true},
      {"https://panel.orvel.example/#", true, true},
      // Subdomains at any depth; the bare domain lacks the dot before the domain.
      {"https://a.orvel.example/", false, true},
      {"https://a.b.orvel.example/x", false, true},
      {"https://orvel.example/", false, false},
      // Only https.
      {"http://panel.orvel.example/", false, false},
      {"wss://panel.orvel.example/", false, false},
      // The port pattern is "": only the default port (which the URL parser drops) matches.
      {"https://panel.orvel.example:443/", true, true},
      {"https://panel.orvel.example:8443/", false, false},
      {"https://a.orvel.example:8443/", false, false},
      // Userinfo meets the wildcard username and password; what follows the last "@" is the
      // host that counts.
      {"https://user:pw@panel.orvel.example/", true, true},
      {"https://panel.orvel.example@evil.example/", false, false},
      {"https://panel.orvel.example:443@evil.example/", false, false},
      // Hosts are compared after the URL parser's lower-casing and IDNA processing.
      {"https://PANEL.Orvel.EXAMPLE/", true, true},
      {"https://xn--e1afmkfd.orvel.example/", false, true},
      {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.orvel.example/", false, true},
      // A trailing dot is another host name to the pattern.
      {"https://panel.orvel.example./", false, false},
      // Look-alikes.
      {"https://evilorvel.example/", false, false},
      {"https://panel.orvel.example.evil.example/", false, false},
      {"https://panel-orvel.example/", false, false},
      {"https://orvel.example.evil.example/", false, false},
      // Not URLs, or not hierarchical: no match (never an error).
      {"", false, false},
      {"panel.orvel.example", false, false},
      {"https://", false, false},
      {"about:blank", false, false},
  };
  url::URLPattern panel = compile(kPanelOrigin);
  url::URLPattern subdomain = compile(kSubdomainOrigin);
  for (const Case& c : cases) {
    auto panel_result = panel.test(std::string(c.url));
    auto subdomain_result = subdomain.test(std::string(c.url));
    ASSERT_TRUE(panel_result.ok()) << c.url << ": " << panel_result.error();
    ASSERT_TRUE(subdomain_result.ok()) << c.url << ": " << subdomain_result.error();
    EXPECT_EQ(*panel_result, c.panel) << c.url;
    EXPECT_EQ(*subdomain_result, c.subdomain) << c.url;
  }
}

// What the subdomain pattern's wildcard captured, for the record of a match.
TEST(UrlPatternPolicy, SubdomainWildcardCapturesTheLabelsBeforeTheDomain) {
  url::URLPattern subdomain = compile(kSubdomainOrigin);
  auto result = subdomain.exec(std::string("https://a.b.orvel.example/p?q#h"));
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  const url::URLPatternResult& match = **result;
  EXPECT_EQ(match.hostname.input, "a.b.orvel.example");
  ASSERT_EQ(match.hostname.groups.size(), 1u);
  EXPECT_EQ(match.hostname.groups[0].first, "0");
  EXPECT_EQ(match.hostname.groups[0].second, "a.b");
  EXPECT_EQ(match.pathname.input, "/p");
  EXPECT_EQ(match.search.input, "q");
  EXPECT_EQ(match.hash.input, "h");
}

}  // namespace
