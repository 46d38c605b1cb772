#include "update/base64.h"

#include <array>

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

}  // namespace

platform::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (auto decoded = decode_base64_into(text, out); !decoded)
    return platform::fail(decoded.error());
  return out;
}

platform::Result<void> decode_base64_into(std::string_view text, std::vector<std::uint8_t>& out) {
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
      return platform::fail("bad base64");
    }
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return {};
}

}  // namespace update
