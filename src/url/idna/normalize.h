// Unicode Normalization Form C at the generated tables' Unicode version. Internal to the url
// library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <string>
#include <string_view>

namespace url::idna {

// https://www.unicode.org/reports/tr15/#Norm_Forms
std::u32string to_nfc(std::u32string_view text);
// The same in place, leaving text untouched (and unallocated) when it is already stable.
void normalize_to_nfc(std::u32string& text);
bool is_nfc(std::u32string_view text);

}  // namespace url::idna
