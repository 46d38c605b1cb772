// UTS #46 ToASCII, https://www.unicode.org/reports/tr46/#ToASCII, over the generated tables.
// Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <string>
#include <string_view>

#include "base/result.h"

namespace url::idna {

// CheckBidi and CheckJoiners are always true, Transitional_Processing and IgnoreInvalidPunycode
// always false: the only settings the URL Standard uses.
struct ToAsciiOptions {
  bool check_hyphens = false;
  bool use_std3_ascii_rules = false;
  bool verify_dns_length = false;
};

// domain is UTF-8; an ill-formed sequence reads as U+FFFD, which is disallowed.
base::Result<std::string> to_ascii(std::string_view domain, const ToAsciiOptions& options);

}  // namespace url::idna
