// https://url.spec.whatwg.org/#idna
#include <string>

#include "base/try.h"

#include "url/idna/uts46.h"
#include "url/unicode.h"
#include "url/url.h"

namespace url {
namespace {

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
    // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
    result = TRY(idna::to_ascii(domain, {.check_hyphens = be_strict,
                                         .use_std3_ascii_rules = be_strict,
                                         .verify_dns_length = be_strict}));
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
