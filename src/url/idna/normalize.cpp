#include "url/idna/normalize.h"

#include <algorithm>
#include <optional>

#include "url/idna/properties.h"

namespace url::idna {
namespace {

// https://www.unicode.org/versions/latest/ch03.pdf, 3.12 Conjoining Jamo Behavior
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kTCount = 28, kNCount = 21 * kTCount, kSCount = 19 * kNCount;

bool all_stable(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= 0x80 && !Properties(c).is_nfc_stable()) return false;
  return true;
}

std::uint8_t ccc(char32_t c) { return c < 0x300 ? 0 : Properties(c).combining_class(); }

// The canonical decomposition of text, in canonical order.
std::u32string decompose(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size() + text.size() / 2);
  for (char32_t c : text) {
    if (c >= kSBase && c < kSBase + kSCount) {
      const char32_t index = c - kSBase;
      out.push_back(kLBase + index / kNCount);
      out.push_back(kVBase + (index % kNCount) / kTCount);
      if (index % kTCount != 0) out.push_back(kTBase + index % kTCount);
    } else if (const std::optional<std::u32string_view> parts =
                   c < 0xC0 ? std::nullopt : canonical_decomposition(c)) {
      out.append(*parts);
    } else {
      out.push_back(c);
    }
  }
  // Canonical ordering: each run of non-starters sorted by combining class, stably. A sort per
  // run keeps a long run of marks from costing the square of its length.
  for (std::size_t i = 0; i < out.size();) {
    if (ccc(out[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && ccc(out[end]) != 0) ++end;
    if (end - i > 1)
      std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(i),
                       out.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char32_t a, char32_t b) { return ccc(a) < ccc(b); });
    i = end;
  }
  return out;
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
  if (all_stable(text)) return std::u32string(text);
  const std::u32string decomposed = decompose(text);
  // Canonical composition: each character joins the last starter unless a character between
  // them has combining class 0 or at least its own.
  std::u32string out;
  out.reserve(decomposed.size());
  std::optional<std::size_t> starter;
  for (char32_t c : decomposed) {
    const Properties properties(c);
    const std::uint8_t c_class = c < 0x300 ? 0 : properties.combining_class();
    if (starter && c >= 0x300 && properties.may_compose_with_previous()) {
      const bool adjacent = *starter + 1 == out.size();
      const std::uint8_t last_class = ccc(out.back());
      if (adjacent || (last_class != 0 && last_class < c_class)) {
        if (const std::optional<char32_t> composite = compose(out[*starter], c)) {
          out[*starter] = *composite;
          continue;
        }
      }
    }
    if (c_class == 0) starter = out.size();
    out.push_back(c);
  }
  return out;
}

void normalize_to_nfc(std::u32string& text) {
  if (!all_stable(text)) text = to_nfc(text);
}

bool is_nfc(std::u32string_view text) { return all_stable(text) || to_nfc(text) == text; }

}  // namespace url::idna
