#include "url/idna/validity.h"

#include "url/idna/normalize.h"
#include "url/idna/properties.h"

namespace url::idna {
namespace {

constexpr char32_t kZwnj = 0x200C, kZwj = 0x200D;
constexpr std::uint8_t kVirama = 9;

BidiClass bidi(char32_t c) { return Properties(c).bidi_class(); }

}  // namespace

bool has_bidi_code_point(std::u32string_view label) {
  for (char32_t c : label) {
    if (c < 0x590) continue;  // Nothing below Hebrew is R, AL or AN.
    const BidiClass b = bidi(c);
    if (b == BidiClass::R || b == BidiClass::AL || b == BidiClass::AN) return true;
  }
  return false;
}

bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) return true;
  using enum BidiClass;
  // 1. The first character must be L, R or AL; R and AL make an RTL label, L an LTR one.
  const BidiClass first = bidi(label.front());
  if (first != L && first != R && first != AL) return false;
  const bool rtl = first != L;
  // 3 and 6: the end, before any trailing NSM, is R, AL, EN or AN (RTL), or L or EN (LTR).
  std::size_t end = label.size();
  while (end > 0 && bidi(label[end - 1]) == NSM) --end;
  if (end == 0) return false;
  const BidiClass last = bidi(label[end - 1]);
  if (rtl ? !(last == R || last == AL || last == EN || last == AN) : !(last == L || last == EN))
    return false;
  bool has_en = false, has_an = false;
  for (char32_t c : label) {
    const BidiClass b = bidi(c);
    switch (b) {
      case EN:
        has_en = true;
        break;
      case ES:
      case CS:
      case ET:
      case ON:
      case BN:
      case NSM:
        break;
      // 2. An RTL label holds only R, AL, AN, EN, ES, CS, ET, ON, BN and NSM.
      case R:
      case AL:
        if (!rtl) return false;
        break;
      case AN:
        if (!rtl) return false;
        has_an = true;
        break;
      // 5. An LTR label holds only L, EN, ES, CS, ET, ON, BN and NSM.
      case L:
        if (rtl) return false;
        break;
      default:
        return false;
    }
  }
  // 4. An RTL label holds EN or AN, not both.
  return !(has_en && has_an);
}

bool satisfies_joiner_rules(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != kZwnj && c != kZwj) continue;
    // A.1 and A.2: true after a virama.
    if (i > 0 && Properties(label[i - 1]).combining_class() == kVirama) continue;
    if (c == kZwj) return false;
    // A.1: (Joining_Type:{L,D})(Joining_Type:T)* ZWNJ (Joining_Type:T)*(Joining_Type:{R,D}).
    // The scans stop at the first code point that is not T, so each is read at most twice.
    std::size_t before = i;
    while (before > 0 && Properties(label[before - 1]).joining_type() == JoiningType::T) --before;
    if (before == 0) return false;
    const JoiningType left = Properties(label[before - 1]).joining_type();
    if (left != JoiningType::L && left != JoiningType::D) return false;
    std::size_t after = i + 1;
    while (after < label.size() && Properties(label[after]).joining_type() == JoiningType::T)
      ++after;
    if (after == label.size()) return false;
    const JoiningType right = Properties(label[after]).joining_type();
    if (right != JoiningType::R && right != JoiningType::D) return false;
  }
  return true;
}

bool is_valid_label(std::u32string_view label, const LabelChecks& checks) {
  // 1. The label must be in Unicode Normalization Form NFC.
  if (checks.check_nfc && !is_nfc(label)) return false;
  if (checks.check_hyphens) {
    // 2. If CheckHyphens, the label must not contain "--" in the third and fourth positions.
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
    // 3. If CheckHyphens, the label must neither begin nor end with U+002D HYPHEN-MINUS.
    if (!label.empty() && (label.front() == '-' || label.back() == '-')) return false;
  } else if (label.starts_with(U"xn--")) {
    // 3. Otherwise the label must not begin with "xn--".
    return false;
  }
  // 5. The label must not begin with a combining mark.
  if (!label.empty() && Properties(label.front()).is_mark()) return false;
  bool joiners = false;
  for (char32_t c : label) {
    // 4. The label must not contain a U+002E ( . ) FULL STOP.
    if (c == '.') return false;
    if (c < 0x80) {
      // 7. With UseSTD3ASCIIRules, ASCII is only lowercase letters, digits and hyphen-minus.
      if (checks.use_std3_ascii_rules &&
          !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
        return false;
      if (c >= 'A' && c <= 'Z') return false;  // Mapped, as in 6.
      continue;
    }
    // 6. Each code point must be valid or deviation (Nontransitional Processing).
    const Status status = Properties(c).status();
    if (status != Status::Valid && status != Status::Deviation) return false;
    joiners = joiners || c == kZwnj || c == kZwj;
  }
  // 8. CheckJoiners: the CONTEXTJ rules.
  if (joiners && !satisfies_joiner_rules(label)) return false;
  // 9. CheckBidi: in a Bidi domain name, every label satisfies the bidi rule.
  if (checks.bidi_domain && !satisfies_bidi_rule(label)) return false;
  return true;
}

}  // namespace url::idna
