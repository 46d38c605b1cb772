/*
 * Binary searches over the generated tables give a code point's mapping, its decomposition, or the
 * composite of a pair. Each search relies on its table being sorted by the field it compares. The
 * returned views point into the shared pool, so nothing is copied. Hangul composition is
 * arithmetic and returns before any search.
 */
#include "url/idna/properties.h"

#include <algorithm>

namespace url::idna {
namespace {

// https://www.unicode.org/versions/latest/ch03.pdf, 3.12 Conjoining Jamo Behavior
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

}  // namespace

std::u32string_view mapping(char32_t c) {
  const tables::Mapping* begin = tables::kMappings;
  const tables::Mapping* end = begin + tables::kMappingCount;
  const tables::Mapping* it = std::upper_bound(
      begin, end, c, [](char32_t v, const tables::Mapping& m) { return v < m.first; });
  // The search finds the first range starting after c, so only the one before it can contain c;
  // testing begin first keeps it - 1 inside the table.
  if (it == begin || c > (it - 1)->last) return {};
  --it;
  return {tables::kPool + it->offset, it->length};
}

std::optional<std::u32string_view> canonical_decomposition(char32_t c) {
  const tables::Decomposition* begin = tables::kDecompositions;
  const tables::Decomposition* end = begin + tables::kDecompositionCount;
  const tables::Decomposition* it = std::lower_bound(
      begin, end, c, [](const tables::Decomposition& d, char32_t v) { return d.code_point < v; });
  if (it == end || it->code_point != c) return std::nullopt;
  return std::u32string_view(tables::kPool + it->offset, it->length);
}

std::optional<char32_t> compose(char32_t first, char32_t second) {
  // Hangul: L + V makes an LV syllable, LV + T an LVT syllable.
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount)
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  // kTBase itself means no trailing consonant, hence the strict comparison: U+AC00 with U+11A8
  // gives U+AC01.
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 &&
      second > kTBase && second < kTBase + kTCount)
    return first + (second - kTBase);

  // Code points fit in 21 bits, so pairs get distinct keys; widening first keeps the shift from
  // losing high bits.
  const std::uint64_t key = (std::uint64_t{first} << 21) | second;
  const tables::Composition* begin = tables::kCompositions;
  const tables::Composition* end = begin + tables::kCompositionCount;
  const tables::Composition* it = std::lower_bound(
      begin, end, key, [](const tables::Composition& p, std::uint64_t k) { return p.key < k; });
  if (it == end || it->key != key) return std::nullopt;
  return it->composite;
}

}  // namespace url::idna
