#include "update/base64.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace update {
namespace {

// Byte classes beyond the 64 symbol values.
constexpr std::uint8_t kSkip = 0x40;  // tab, line feed, carriage return, blank
constexpr std::uint8_t kEnd = 0x41;   // "=": the rest of the text is ignored
constexpr std::uint8_t kBad = 0x80;   // anything else

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kBad;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  table['\t'] = table['\n'] = table['\r'] = table[' '] = kSkip;
  table['='] = kEnd;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// The symbol values pre-shifted to their place in a group of four, with a marker bit above the
// 24 data bits for every byte that is not a symbol: OR-ing four lookups yields the group's three
// bytes, or the marker when any of them needs the byte-by-byte rule.
constexpr std::uint32_t kNotSymbol = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_shifted(int shift) {
  std::array<std::uint32_t, 256> shifted{};
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    shifted[i] = kTable[i] < 64 ? std::uint32_t{kTable[i]} << shift : kNotSymbol;
  }
  return shifted;
}

constexpr std::array<std::uint32_t, 256> kShift18 = make_shifted(18), kShift12 = make_shifted(12),
                                         kShift6 = make_shifted(6), kShift0 = make_shifted(0);

inline std::uint32_t group(const unsigned char* in) {
  return kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
}

inline void put_group(std::uint8_t* put, std::uint32_t word) {
  put[0] = static_cast<std::uint8_t>(word >> 16);
  put[1] = static_cast<std::uint8_t>(word >> 8);
  put[2] = static_cast<std::uint8_t>(word);
}

#if defined(__x86_64__)
// Sixteen symbols at a time into twelve bytes, while every byte of a block is one of the 64
// symbols: translated by nibble lookups, packed by two multiply-adds and a shuffle. A block
// holding anything else (a blank, "=", a bad byte) is left to the rules below, so the result is
// the same byte for byte. SSSE3 is asked for at run time; the baseline of the build has none.
// Stops with at least 32 bytes of input left unread, so that the 16-byte store of the last
// block stays inside the output, which holds 3 bytes per 4 symbols plus 3.
__attribute__((target("ssse3"))) std::size_t decode_symbol_blocks(const unsigned char* in,
                                                                  std::size_t size,
                                                                  std::uint8_t* put) {
  // Per low nibble and per high nibble, bits that meet (AND non-zero) only for bytes that are
  // no symbol; per high nibble ("/" moved down by one), what to add to get the symbol's value.
  const __m128i lut_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i lut_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i lut_roll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i mask_2f = _mm_set1_epi8(0x2F);
  const __m128i zero = _mm_setzero_si128();
  const __m128i pack_pairs = _mm_set1_epi32(0x01400140);
  const __m128i pack_quads = _mm_set1_epi32(0x00011000);
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

  std::size_t i = 0;
  while (size - i >= 48) {
    __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi_nibbles = _mm_and_si128(_mm_srli_epi32(text, 4), mask_2f);
    const __m128i lo_nibbles = _mm_and_si128(text, mask_2f);
    const __m128i hi = _mm_shuffle_epi8(lut_hi, hi_nibbles);
    const __m128i lo = _mm_shuffle_epi8(lut_lo, lo_nibbles);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, hi), zero)) != 0xFFFF) break;
    const __m128i is_slash = _mm_cmpeq_epi8(text, mask_2f);
    text = _mm_add_epi8(text, _mm_shuffle_epi8(lut_roll, _mm_add_epi8(is_slash, hi_nibbles)));
    // Each pair of 6-bit values into 12 bits, each pair of those into 24 bits, then the three
    // bytes of each group in order.
    const __m128i pairs = _mm_maddubs_epi16(text, pack_pairs);
    const __m128i groups = _mm_madd_epi16(pairs, pack_quads);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(put), _mm_shuffle_epi8(groups, order));
    put += 12;
    i += 16;
  }
  return i;
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

}  // namespace

base::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (auto decoded = decode_base64_into(text, out); !decoded) return base::fail(decoded.error());
  return out;
}

base::Result<void> decode_base64_into(std::string_view text, std::vector<std::uint8_t>& out) {
  // At most 3 bytes per 4 symbols, plus 2 for a partial group.
  out.resize(text.size() / 4 * 3 + 3);
  std::uint8_t* put = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();

  std::uint32_t bits = 0;  // accumulator; only the low `pending` bits are meaningful
  int pending = 0;
  std::size_t i = 0;
  while (i < size) {
    // Fast path: with nothing pending, four symbols in a row are exactly three bytes; two
    // groups are taken per step while they last. A non-symbol byte in a group sends it to the
    // byte-by-byte rule below.
    if (pending == 0) {
#if defined(__x86_64__)
      if (kHasSsse3) {
        const std::size_t used = decode_symbol_blocks(in + i, size - i, put);
        i += used;
        put += used / 4 * 3;
      }
#endif
      while (i + 8 <= size) {
        const std::uint32_t first = group(in + i), second = group(in + i + 4);
        if ((first | second) & kNotSymbol) break;
        put_group(put, first);
        put_group(put + 3, second);
        put += 6;
        i += 8;
      }
      if (i + 4 <= size) {
        if (const std::uint32_t word = group(in + i); !(word & kNotSymbol)) {
          put_group(put, word);
          put += 3;
          i += 4;
          continue;
        }
      }
      if (i == size) break;
    }
    // The rule itself, one byte at a time.
    const std::uint8_t value = kTable[in[i++]];
    if (value < 64) {
      bits = (bits << 6 | value) & 0xFFFFFF;
      pending += 6;
      if (pending >= 8) {
        pending -= 8;
        *put++ = static_cast<std::uint8_t>(bits >> pending);
      }
    } else if (value == kSkip) {
      continue;
    } else if (value == kEnd) {
      break;
    } else {
      return base::fail("bad base64");
    }
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return {};
}

}  // namespace update
