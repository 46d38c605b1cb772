// Code points and UTF-8, as the URL parser needs them. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/utf8.h"

namespace url::detail {

// UTF-8 and the ASCII code point classes are base's; the parser names them as the standards do.
using base::append_utf8;
using base::ascii_lower;
using base::hex_value;
using base::is_ascii_alpha;
using base::is_ascii_alphanumeric;
using base::is_ascii_digit;
using base::is_ascii_hex_digit;
using base::is_ascii_lower_alpha;
using base::is_ascii_upper_alpha;
using base::lossy_utf8;
using base::utf8_decode;

// https://infra.spec.whatwg.org/#c0-control
inline bool is_c0_control(char32_t c) { return c <= 0x1F; }
inline bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == ' '; }
inline bool is_ascii_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

// https://url.spec.whatwg.org/#url-code-points
bool is_url_code_point(char32_t c);

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(char32_t c);
// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace url::detail
