// Domain to ASCII on the classes of code points where UTS #46 implementations part ways: the
// deviations kept by Nontransitional Processing, the bidi and joiner rules, labels that map to
// nothing, and code points whose mapping changed after Unicode 15.0 (ICU 72's data).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "url/url.h"

namespace {

struct Case {
  const char* what;
  std::string input;
  std::optional<std::string> output;  // nullopt: failure
  bool be_strict = false;
};

TEST(Idna, TrickyClasses) {
  const Case cases[] = {
      // Deviations stay as they are, so they reach Punycode instead of mapping to "ss", "σ", "".
      {"sharp s", "faß.de", "xn--fa-hia.de"},
      {"final sigma", "Βόλος.gr", "xn--nxasmm1c.gr"},
      {"ZWNJ between dual-joining Arabic letters",
       "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", "xn--mgbn2ecje63gr19l"},
      {"ZWNJ between dual- and right-joining letters", "\u0628\u200C\u0627", "xn--mgbb899q"},
      {"ZWJ after a virama", "\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},
      // Joiners out of their context.
      {"ZWNJ between Latin letters", "a\u200Cb", std::nullopt},
      {"ZWJ between Latin letters", "a\u200Db", std::nullopt},
      {"ZWJ at the end, after no virama", "\u0915\u200D", std::nullopt},
      {"ZWNJ with no right-joining letter after it", "\u0628\u200C", std::nullopt},
      // The bidi rule, in every label of a domain with a right-to-left label.
      {"RTL label with a combining mark", "\u05D0\u05B0", "xn--7cb7d"},
      {"RTL label ending in a digit", "\u05D01", "xn--1-zhc"},
      {"RTL label holding a Latin letter", "\u05D0a", std::nullopt},
      {"LTR label starting with a digit beside an RTL label", "1.\u05D0", std::nullopt},
      {"label that is only a combining mark", "\u05D0.\u05B0", std::nullopt},
      // Ignored code points: a label can map to nothing.
      {"label of a soft hyphen", "a.\u00AD.b", "a..b"},
      {"domain of a soft hyphen", "\u00AD", std::nullopt},
      {"empty label under beStrict", "a.\u00AD.b", std::nullopt, true},
      // Mapped otherwise than in Unicode 15.0: U+1E9E to U+00DF (ICU 72: "ss", another host),
      // U+04C0 to U+04CF and U+2183 to U+2184 (ICU 72: disallowed).
      {"capital sharp s", "stra\u1E9Ee.de", "xn--strae-oqa.de"},
      {"palochka", "\u04C0.ru", "xn--s5a.ru"},
      {"reversed Roman numeral", "\u2183", "xn--r5g"},
      // NFC at Unicode 16.0's compositions: U+11382 U+113C9 is U+11383.
      {"composition added in 16.0", "\U00011382\U000113C9", "xn--sq1d"},
      {"precomposed form of it", "\U00011383", "xn--sq1d"},
      // RFC 3492's samples (B) and (C).
      {"simplified Chinese", "他们为什么不说中文", "xn--ihqwcrb4cv8a8dqg056pqjye"},
      {"traditional Chinese", "他們爲什麽不說中文", "xn--ihqwctvzc91f659drss3x8bo0yb"},
      // "xn--" labels beside non-ASCII ones are decoded, checked and encoded again.
      {"Punycode label kept", "xn--nxasmm1c.\u00DF", "xn--nxasmm1c.xn--zca"},
      {"Punycode label in capitals", "XN--ZCA.\u00DF", "xn--zca.xn--zca"},
      {"Punycode of a disallowed code point", "xn--a.\u00DF", std::nullopt},
      {"Punycode of only ASCII", "xn--ab-.\u00DF", std::nullopt},
      {"Punycode of a non-NFC label", "xn--a-vbb.\u00DF", std::nullopt},
      {"beStrict: STD3 rules", "a_b.\u00DF", std::nullopt, true},
      {"beStrict: leading hyphen", "-a.\u00DF", std::nullopt, true},
      {"beStrict: valid", "fa\u00DF.de", "xn--fa-hia.de", true},
  };
  for (const Case& c : cases) {
    const url::Result<std::string> result = url::domain_to_ascii(c.input, c.be_strict);
    if (c.output) {
      EXPECT_TRUE(result.ok()) << c.what << ": fails with " << result.error();
      if (result.ok()) {
        EXPECT_EQ(*result, *c.output) << c.what;
      }
    } else {
      EXPECT_FALSE(result.ok()) << c.what << ": gives " << *result;
    }
  }
}

// The host the access policy compares is the one the URL parser makes; ICU 72 made
// "strasse.de" of this, which is another site.
TEST(Idna, UrlHostUsesTodaysMapping) {
  const url::Result<url::Url> parsed = url::parse("https://STRA\u1E9EE.de/");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->origin(), "https://xn--strae-oqa.de");
}

// Long labels, where Punycode's insertions pile up: 3,000 distinct code points in an order that
// is not sorted must come back as they went, through both directions.
TEST(Idna, LongPunycodeLabelRoundTrips) {
  std::string label;
  for (std::uint32_t k = 0; k < 3000; ++k) {
    const char32_t c = 0x4E00 + (k * 7919) % 3000;  // every one of 3,000 code points, shuffled
    label += static_cast<char>(0xE0 | (c >> 12));
    label += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    label += static_cast<char>(0x80 | (c & 0x3F));
    if (k % 100 == 0) label += "a-";
  }
  const url::Result<std::string> encoded = url::domain_to_ascii(label);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  ASSERT_TRUE(encoded->starts_with("xn--"));
  // A non-ASCII label beside it makes the "xn--" label go through decoding and checks.
  const url::Result<std::string> again = url::domain_to_ascii(*encoded + ".\u00DF");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *encoded + ".xn--zca");
  const url::Result<std::string> twice = url::domain_to_ascii(label + "." + label);
  ASSERT_TRUE(twice.ok()) << twice.error();
  EXPECT_EQ(*twice, *encoded + "." + *encoded);
}

}  // namespace
