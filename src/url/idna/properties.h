// Per-code-point lookups in the generated Unicode tables. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <cstdint>
#include <optional>
#include <string_view>

#include "url/idna/unicode_tables.h"

namespace url::idna {

// https://www.unicode.org/reports/tr46/#IDNA_Mapping_Table, in the tables' numbering.
enum class Status : std::uint8_t { Valid, Deviation, Mapped, Ignored, Disallowed };

// Bidi_Class values, in the tables' numbering.
enum class BidiClass : std::uint8_t {
  L,
  R,
  AL,
  EN,
  ES,
  ET,
  AN,
  CS,
  NSM,
  BN,
  B,
  S,
  WS,
  ON,
  LRE,
  LRO,
  RLE,
  RLO,
  PDF,
  LRI,
  RLI,
  FSI,
  PDI
};

// Joining_Type values, in the tables' numbering.
enum class JoiningType : std::uint8_t { U, D, L, R, T, C };

// Everything the tables hold about one code point, as one 32-bit record.
class Properties {
 public:
  explicit Properties(char32_t c) : record_(lookup(c)) {}

  Status status() const { return static_cast<Status>(record_ & tables::kStatusMask); }
  BidiClass bidi_class() const {
    return static_cast<BidiClass>((record_ >> tables::kBidiShift) & 0x1F);
  }
  JoiningType joining_type() const {
    return static_cast<JoiningType>((record_ >> tables::kJoiningShift) & 0x7);
  }
  // General_Category is Mark (Mn, Mc or Me).
  bool is_mark() const { return (record_ & tables::kMarkBit) != 0; }
  // A string made only of such code points is in NFC as it is.
  bool is_nfc_stable() const { return (record_ & tables::kNfcStableBit) != 0; }
  // NFC_QC is Maybe: the only code points that can be the second of a primary composite.
  bool may_compose_with_previous() const { return (record_ & tables::kNfcMaybeBit) != 0; }
  std::uint8_t combining_class() const {
    return static_cast<std::uint8_t>(record_ >> tables::kCombiningClassShift);
  }

 private:
  static std::uint32_t lookup(char32_t c) {
    // Past U+10FFFF reads as U+10FFFF, a noncharacter: disallowed, like any such value.
    if (c > 0x10FFFF) c = 0x10FFFF;
    const std::uint32_t block = tables::kStage1[c >> tables::kShift];
    return tables::kRecords[tables::kStage2[block * tables::kBlock + (c & tables::kMask)]];
  }

  std::uint32_t record_;
};

// The UTS #46 mapping of a code point whose status is Mapped.
std::u32string_view mapping(char32_t c);

// The full canonical decomposition of c, or nullopt when c does not decompose (Hangul syllables
// decompose by rule and are not in the table).
std::optional<std::u32string_view> canonical_decomposition(char32_t c);

// The primary composite of first and second, if there is one (Hangul by rule included).
std::optional<char32_t> compose(char32_t first, char32_t second);

}  // namespace url::idna
