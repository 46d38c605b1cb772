// The validity criteria of UTS #46 for one label, after mapping, normalization and Punycode
// decoding. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <string_view>

namespace url::idna {

struct LabelChecks {
  bool check_hyphens = false;
  bool use_std3_ascii_rules = false;
  // The label came from Punycode, so it was not normalized by the processing step.
  bool check_nfc = false;
  // Some label of the domain holds a right-to-left or Arabic-number code point.
  bool bidi_domain = false;
};

// https://www.unicode.org/reports/tr46/#Validity_Criteria, Nontransitional Processing, with
// CheckBidi and CheckJoiners true.
bool is_valid_label(std::u32string_view label, const LabelChecks& checks);

// https://www.rfc-editor.org/rfc/rfc5893#section-1.4: a code point of Bidi_Class R, AL or AN.
bool has_bidi_code_point(std::u32string_view label);

// https://www.rfc-editor.org/rfc/rfc5893#section-2, all six conditions.
bool satisfies_bidi_rule(std::u32string_view label);

// https://www.rfc-editor.org/rfc/rfc5892#appendix-A.1 and A.2 (CONTEXTJ: ZWNJ and ZWJ).
bool satisfies_joiner_rules(std::u32string_view label);

}  // namespace url::idna
