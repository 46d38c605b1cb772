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

}  // namespace

platform::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // At most 3 bytes per 4 symbols, plus 2 for a partial group.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::uint8_t* put = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();

  std::uint32_t bits = 0;  // accumulator; only the low `pending` bits are meaningful
  int pending = 0;
  std::size_t i = 0;
  while (i < size) {
    // Fast path: with nothing pending, four symbols in a row are exactly three bytes. Any
    // class byte among them (all have bit 6 or 7 set) sends the group to the slow path.
    if (pending == 0 && i + 4 <= size) {
      const std::uint32_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]],
                          d = kTable[in[i + 3]];
      if (((a | b | c | d) & 0xC0) == 0) {
        const std::uint32_t word = a << 18 | b << 12 | c << 6 | d;
        put[0] = static_cast<std::uint8_t>(word >> 16);
        put[1] = static_cast<std::uint8_t>(word >> 8);
        put[2] = static_cast<std::uint8_t>(word);
        put += 3;
        i += 4;
        continue;
      }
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
  return out;
}

}  // namespace update
