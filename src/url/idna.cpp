// https://url.spec.whatwg.org/#idna
#include <unicode/uidna.h>

#include <memory>
#include <string>

#include "url/unicode.h"
#include "url/url.h"

namespace url {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaPtr = std::unique_ptr<UIDNA, IdnaCloser>;

// One UTS #46 instance per option set; ICU's UIDNA is immutable and safe to share across
// threads once opened.
const UIDNA* uts46(bool be_strict) {
  auto open = [](bool strict) {
    // CheckBidi and CheckJoiners are true, Transitional_Processing is false,
    // UseSTD3ASCIIRules is beStrict. ICU always checks hyphens and DNS lengths; those errors are
    // dropped after the call unless beStrict asks for them.
    std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
    if (strict) options |= UIDNA_USE_STD3_RULES;
    UErrorCode status = U_ZERO_ERROR;
    IdnaPtr idna(uidna_openUTS46(options, &status));
    if (U_FAILURE(status)) idna.reset();
    return idna;
  };
  static const IdnaPtr lenient = open(false);
  static const IdnaPtr strict = open(true);
  return be_strict ? strict.get() : lenient.get();
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  if (!be_strict && is_ascii(domain)) {
    // Without beStrict, ToASCII maps an ASCII domain to its ASCII lowercase, except that it would
    // also decode and check labels that start with "xn--". Browsers take those labels as they
    // are ("xn--a" stays "xn--a" in the web-platform-tests toascii data), and so does this.
    result.reserve(domain.size());
    for (char c : domain) result.push_back(static_cast<char>(detail::ascii_lower(c)));
  } else {
    // 1. Let result be the result of running Unicode ToASCII with domain_name set to domain,
    //    CheckHyphens beStrict, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules beStrict,
    //    Transitional_Processing false, VerifyDnsLength beStrict, IgnoreInvalidPunycode false.
    const UIDNA* idna = uts46(be_strict);
    if (idna == nullptr) return base::fail("domain-to-ASCII");
    const std::string input = detail::lossy_utf8(domain);
    result.resize(input.size() * 4 + 64);
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, input.data(), static_cast<int32_t>(input.size()),
                               result.data(), static_cast<int32_t>(result.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      info = UIDNA_INFO_INITIALIZER;
      result.resize(static_cast<std::size_t>(length));
      length = uidna_nameToASCII_UTF8(idna, input.data(), static_cast<int32_t>(input.size()),
                                      result.data(), static_cast<int32_t>(result.size()), &info,
                                      &status);
    }
    if (U_FAILURE(status)) return base::fail("domain-to-ASCII");
    result.resize(static_cast<std::size_t>(length));

    std::uint32_t errors = info.errors;
    // CheckHyphens and VerifyDnsLength are beStrict (the length checks are also what rejects
    // empty labels); ICU always reports these, so drop them when not strict.
    if (!be_strict)
      errors &= ~static_cast<std::uint32_t>(
          UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
          UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
    // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
    if (errors != 0) return base::fail("domain-to-ASCII");
  }

  // 3. If beStrict is false:
  if (!be_strict) {
    // 3.1. If result is the empty string, domain-to-ASCII validation error, return failure.
    if (result.empty()) return base::fail("domain-to-ASCII");
    // 3.2. If result contains a forbidden domain code point, domain-invalid-code-point
    //      validation error, return failure.
    for (char c : result)
      if (detail::is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
        return base::fail("domain-invalid-code-point");
  }
  // 4. Return result.
  return result;
}

}  // namespace url
