// Properties of the parser beyond the WPT data.
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

// A serialized URL is a fixed point: parsing href again, with no base, gives the same href.
TEST(UrlProperties, ReparsingTheHrefOfEveryWptInputGivesTheSameHref) {
  const std::vector<nlohmann::json> cases = url_test::load_cases("urltestdata.json");
  // load_cases gives an empty vector when the file is missing or is not a JSON array, and the loop
  // below would then pass without testing anything.
  ASSERT_FALSE(cases.empty());
  for (const nlohmann::json& test_case : cases) {
    std::optional<url::Url> base;
    if (test_case.contains("base") && !test_case.at("base").is_null()) {
      url::Result<url::Url> parsed_base = url::parse(test_case.at("base").get<std::string>());
      // A base or input that does not parse has no href to check, so the case is skipped; whether
      // it ought to fail is not this test's concern.
      if (!parsed_base) continue;
      base = std::move(*parsed_base);
    }
    url::Result<url::Url> parsed =
        url::parse(test_case.at("input").get<std::string>(), base ? &*base : nullptr);
    if (!parsed) continue;
    const std::string href = parsed->href();
    url::Result<url::Url> reparsed = url::parse(href);
    // This has to be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(reparsed) << href << " fails with " << reparsed.error();
    EXPECT_EQ(reparsed->href(), href) << "input " << test_case.at("input").dump();
  }
}

// The error names are what users see after "invalid ORVEL_PANEL_URL: ".
TEST(UrlProperties, FailuresCarryTheStandardsValidationErrorName) {
  const struct {
    const char* input;
    const char* error;
  } cases[] = {
      {"http", "missing-scheme-non-relative-URL"},
      {"", "missing-scheme-non-relative-URL"},
      {"https://example.com:65536/", "port-out-of-range"},
      {"https://example.com:8o/", "port-invalid"},
      {"https://", "host-missing"},
      {"https://user@/", "host-missing"},
      {"https://a b/", "domain-invalid-code-point"},
      {"https://xn--a.\xC3\x9F/", "domain-to-ASCII"},
      {"sc://a<b/", "host-invalid-code-point"},
      {"https://[::1/", "IPv6-unclosed"},
      {"https://[:1]/", "IPv6-invalid-compression"},
      {"https://[1:2:3:4:5:6:7:8:9]/", "IPv6-too-many-pieces"},
      {"https://[1::2::3]/", "IPv6-multiple-compression"},
      {"https://[1:2]/", "IPv6-too-few-pieces"},
      {"https://[1:g::]/", "IPv6-invalid-code-point"},
      {"https://[1:2:3:4:5:6:7:1.2.3.4]/", "IPv4-in-IPv6-too-many-pieces"},
      {"https://[::1.2.3]/", "IPv4-in-IPv6-too-few-parts"},
      {"https://[::1.2.3.256]/", "IPv4-in-IPv6-out-of-range-part"},
      {"https://[::1.02.3.4]/", "IPv4-in-IPv6-invalid-code-point"},
      {"https://1.2.3.4.5/", "IPv4-too-many-parts"},
      {"https://1.2.3.09/", "IPv4-non-numeric-part"},
      {"https://256.1.1.1/", "IPv4-out-of-range-part"},
      {"https://1.2.3.4294967296/", "IPv4-out-of-range-part"},
  };
  for (const auto& c : cases) {
    url::Result<url::Url> parsed = url::parse(c.input);
    // The streamed message is evaluated only when the assertion fails, which is when there is a
    // URL to take the href from.
    ASSERT_FALSE(parsed) << c.input << " parses as " << parsed->href();
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

// Bytes that are not UTF-8 are read as U+FFFD, which is percent-encoded where it may stand.
TEST(UrlProperties, InvalidUtf8BecomesTheReplacementCharacter) {
  // A truncated but so far well-formed sequence gives one U+FFFD, as E2 82 and F0 9F 98 show. ED
  // A0 80 would encode a surrogate: A0 may not follow ED, so each of the three bytes is replaced
  // separately.
  const struct {
    std::string input;
    std::string href;
  } cases[] = {
      {"https://h/\xFF", "https://h/%EF%BF%BD"},
      {"https://h/?\xC3", "https://h/?%EF%BF%BD"},
      {"https://h/#\xE2\x82", "https://h/#%EF%BF%BD"},
      {"https://h/\xED\xA0\x80", "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"sc:\xF0\x9F\x98", "sc:%EF%BF%BD"},
  };
  for (const auto& c : cases) {
    url::Result<url::Url> parsed = url::parse(c.input);
    ASSERT_TRUE(parsed) << c.href;
    EXPECT_EQ(parsed->href(), c.href);
  }
  // In a host U+FFFD is not percent-encoded but makes the parse fail.
  EXPECT_FALSE(url::parse("https://\xFF/"));
}

TEST(UrlProperties, StateOverridesChangeOneComponent) {
  url::Result<url::Url> parsed = url::parse("https://example.com:8080/a?q#f");
  ASSERT_TRUE(parsed);
  // The steps below edit this one copy in place, so each expectation depends on the steps before
  // it.
  url::Url u = *parsed;
  // A special scheme cannot become a non-special one; the port drops when it becomes default.
  ASSERT_TRUE(url::basic_parse("sc:", u, url::State::SchemeStart));
  // The call above succeeds and still leaves the scheme alone, so a true result does not prove
  // that something changed.
  EXPECT_EQ(u.scheme, "https");
  ASSERT_TRUE(url::basic_parse("http:", u, url::State::SchemeStart));
  EXPECT_EQ(u.href(), "http://example.com:8080/a?q#f");
  // 80 is the default only because the scheme became http two steps earlier; under https it would
  // be kept as an explicit port.
  ASSERT_TRUE(url::basic_parse("80", u, url::State::Port));
  EXPECT_EQ(u.href(), "http://example.com/a?q#f");
  EXPECT_FALSE(url::basic_parse("example.org:1", u, url::State::Hostname));
  ASSERT_TRUE(url::basic_parse("example.org", u, url::State::Hostname));
  EXPECT_EQ(u.hostname(), "example.org");
  EXPECT_FALSE(url::basic_parse("99999", u, url::State::Port));
  // The port is still unset from the "80" step: the rejected 99999, above 65535, stored nothing.
  EXPECT_FALSE(u.port);
}

// beStrict adds the STD3 rules, the hyphen rules and the DNS lengths to what is checked.
TEST(UrlProperties, DomainToAsciiChecksMoreWhenStrict) {
  // The "bücher" literal is split because the "c" after \xBC would otherwise be read as another
  // hex digit of the escape. The last row starts with U+200D, a zero width joiner with nothing
  // before it to join, which fails in both modes.
  const struct {
    const char* domain;
    const char* lenient;  // nullptr: failure
    const char* strict;
  } cases[] = {
      {"Example.COM", "example.com", "example.com"},
      {"b\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"a_b.example", "a_b.example", nullptr},
      {"-a.example", "-a.example", nullptr},
      {"ab--c.example", "ab--c.example", nullptr},
      {"a..b", "a..b", nullptr},
      {"xn--a", "xn--a", nullptr},
      {"\xE2\x80\x8D.example", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    url::Result<std::string> lenient = url::domain_to_ascii(c.domain, false);
    url::Result<std::string> strict = url::domain_to_ascii(c.domain, true);
    // A failure is turned into text so that a mismatch prints the error name instead of
    // dereferencing an empty result.
    if (c.lenient)
      EXPECT_EQ(lenient ? *lenient : "failure: " + lenient.error(), c.lenient) << c.domain;
    else
      EXPECT_FALSE(lenient) << c.domain << " gives " << *lenient;
    if (c.strict)
      EXPECT_EQ(strict ? *strict : "failure: " + strict.error(), c.strict) << c.domain;
    else
      EXPECT_FALSE(strict) << c.domain << " gives " << *strict;
  }
}

TEST(UrlProperties, PercentEncodeSetsNest) {
  // The characters are ordered by the smallest set that encodes them: space to "}" from Path on,
  // "/" to "," from Component on, and the last five in neither. C0Control touches none of them.
  const std::string all = " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~";
  EXPECT_EQ(url::percent_encode(all, url::EncodeSet::C0Control), all);
  EXPECT_EQ(url::percent_encode(all, url::EncodeSet::Path),
            "%20%22%23%3C%3E%3F%5E%60%7B%7D/:;=@[\\]|$%&+,!'()~");
  EXPECT_EQ(url::percent_encode(all, url::EncodeSet::Component),
            "%20%22%23%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C!'()~");
  // The final true writes a space as "+" instead of "%20".
  EXPECT_EQ(
      url::percent_encode("a b~\xC3\xA9", url::EncodeSet::ApplicationXWwwFormUrlencoded, true),
      "a+b%7E%C3%A9");
  // Only "%" followed by two hex digits is decoded. "%4g" stays as it is, and in "%%e2" the first
  // "%" stays while the second starts the byte E2.
  EXPECT_EQ(url::percent_decode("%41%4g%%e2%82%ac"), "A%4g%\xE2\x82\xAC");
}

}  // namespace
