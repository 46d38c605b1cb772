#include "url/idna/uts46.h"

#include <vector>

#include "base/utf8.h"
#include "url/idna/normalize.h"
#include "url/idna/properties.h"
#include "url/idna/punycode.h"
#include "url/idna/validity.h"

namespace url::idna {
namespace {

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// https://www.unicode.org/reports/tr46/#ProcessingStepMap, Nontransitional Processing.
std::u32string map(std::u32string_view domain) {
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : domain) {
    if (c < 0x80) {
      // ASCII is valid but for uppercase letters, which map to lowercase.
      mapped.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      continue;
    }
    switch (Properties(c).status()) {
      // A disallowed code point stays; the validity criteria refuse it after normalization.
      case Status::Valid:
      case Status::Deviation:
      case Status::Disallowed:
        mapped.push_back(c);
        break;
      case Status::Ignored:
        break;
      case Status::Mapped:
        mapped.append(mapping(c));
        break;
    }
  }
  return mapped;
}

// A label of the normalized domain, or the decoding of its Punycode.
struct Label {
  std::u32string_view original;
  std::u32string decoded;
  bool from_punycode = false;

  std::u32string_view text() const { return from_punycode ? decoded : original; }
};

}  // namespace

base::Result<std::string> to_ascii(std::string_view domain, const ToAsciiOptions& options) {
  // Processing 1-2: map, then normalize to NFC.
  std::u32string normalized = map(base::utf8_decode(domain));
  normalize_to_nfc(normalized);

  // Processing 3: break into labels at U+002E ( . ) FULL STOP.
  std::vector<Label> labels;
  labels.reserve(4);
  const std::u32string_view whole = normalized;
  for (std::size_t start = 0;;) {
    const std::size_t dot = whole.find('.', start);
    labels.push_back({whole.substr(start, dot - start), {}, false});
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }

  // Processing 4: convert each "xn--" label to Unicode.
  bool bidi_domain = false;
  for (Label& label : labels) {
    if (label.original.starts_with(U"xn--")) {
      // 4.1. A Punycode label is ASCII.
      if (!is_ascii(label.original)) return base::fail("domain-to-ASCII");
      const std::string ascii(label.original.begin() + 4, label.original.end());
      // 4.2. Decode the rest of the label; IgnoreInvalidPunycode is false.
      std::optional<std::u32string> decoded = punycode_decode(ascii);
      if (!decoded) return base::fail("domain-to-ASCII");
      // 4.3. A decoded label that is empty or only ASCII never needed Punycode.
      if (decoded->empty() || is_ascii(*decoded)) return base::fail("domain-to-ASCII");
      label.decoded = std::move(*decoded);
      label.from_punycode = true;
    }
    bidi_domain = bidi_domain || has_bidi_code_point(label.text());
  }

  // Processing 4.4 and 5: every label meets the validity criteria.
  LabelChecks checks{options.check_hyphens, options.use_std3_ascii_rules, false, bidi_domain};
  for (const Label& label : labels) {
    checks.check_nfc = label.from_punycode;
    if (!is_valid_label(label.text(), checks)) return base::fail("domain-to-ASCII");
  }

  // ToASCII 2-3: labels with non-ASCII code points become "xn--" and their Punycode.
  std::string result;
  result.reserve(normalized.size() + 8);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) result.push_back('.');
    const std::u32string_view text = labels[i].text();
    const std::size_t label_start = result.size();
    if (is_ascii(text)) {
      for (char32_t c : text) result.push_back(static_cast<char>(c));
    } else {
      const std::optional<std::string> encoded = punycode_encode(text);
      if (!encoded) return base::fail("domain-to-ASCII");
      result += "xn--";
      result += *encoded;
    }
    // ToASCII 4: with VerifyDnsLength, every label but a trailing root label has 1 to 63
    // octets.
    if (options.verify_dns_length) {
      const std::size_t length = result.size() - label_start;
      const bool root = i + 1 == labels.size() && i > 0 && length == 0;
      if (!root && (length == 0 || length > 63)) return base::fail("domain-to-ASCII");
    }
  }
  // ToASCII 4: and the name without its root label has 1 to 253 octets.
  if (options.verify_dns_length) {
    const std::size_t length = result.size() - (!result.empty() && result.back() == '.' ? 1 : 0);
    if (length == 0 || length > 253) return base::fail("domain-to-ASCII");
  }
  return result;
}

}  // namespace url::idna
