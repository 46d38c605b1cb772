/*
 * Walks byte strings one sequence at a time. utf8_sequence_length sizes the sequence at an offset
 * and judges it, and the decoder, the lossy copier and the validator step forward by its answer.
 * That answer is at least 1 and never reaches past the end, so their loops always finish.
 * append_utf8 goes the other way, from code point to bytes.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace base {

// Reads up to three bytes after the lead and stops at the first that does not fit. For E2 82 41 it
// returns 2 with `*well_formed` false, so 41 is read next as a character of its own.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at, bool* well_formed) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  *well_formed = true;
  if (lead < 0x80) return 1;
  std::size_t needed;
  // The allowed range of the first continuation byte, which rules out overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char lower_boundary = 0x80, upper_boundary = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall to the last branch with stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower_boundary = 0xA0;
    if (lead == 0xED) upper_boundary = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower_boundary = 0x90;
    if (lead == 0xF4) upper_boundary = 0x8F;
  } else {
    *well_formed = false;
    return 1;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    // The bounds test must come first: it keeps byte() from reading past the end when a sequence
    // is cut short.
    const bool in_range = at + k < bytes.size() &&
                          byte(at + k) >= (k == 1 ? lower_boundary : 0x80) &&
                          byte(at + k) <= (k == 1 ? upper_boundary : 0xBF);
    if (!in_range) {
      // The bytes seen so far are the maximal subpart; the one that broke it starts anew.
      *well_formed = false;
      return k;
    }
  }
  return needed + 1;
}

std::u32string utf8_decode(std::string_view bytes) {
  std::u32string out;
  // Each code point uses up at least one byte, so this is always enough room.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    bool well_formed = false;
    const std::size_t length = utf8_sequence_length(bytes, i, &well_formed);
    if (!well_formed) {
      out.push_back(0xFFFD);
    } else {
      // The lead byte keeps 7 - length bits; each continuation byte gives six.
      char32_t code_point = lead & (0x7F >> length);
      // For E2 82 AC the lead leaves 2, then 2 << 6 | 0x02 is 0x82, and 0x82 << 6 | 0x2C is
      // U+20AC.
      for (std::size_t k = 1; k < length; ++k) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      }
      out.push_back(code_point);
    }
    i += length;
  }
  return out;
}

// Picks the shortest form by range and does not check for surrogates or values above U+10FFFF; the
// caller must pass a scalar value.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  // Only a first guess: a single bad byte grows to the three of U+FFFD.
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    bool well_formed = false;
    const std::size_t length = utf8_sequence_length(bytes, i, &well_formed);
    if (well_formed) {
      text.append(bytes.substr(i, length));
    } else {
      text.append(kReplacementCharacter);
    }
    i += length;
  }
  return text;
}

bool is_well_formed_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Four words a step while they last: one test per 32 bytes of ASCII.
    while (bytes.size() - i >= 32) {
      std::uint64_t words[4];
      // Copied rather than cast, since the text need not be aligned for 64-bit reads.
      std::memcpy(words, bytes.data() + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
      i += 32;
    }
    // Also narrows down a 32-byte block that failed above, skipping its leading ASCII words.
    if (bytes.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool well_formed = false;
    i += utf8_sequence_length(bytes, i, &well_formed);
    if (!well_formed) return false;
  }
  return true;
}

}  // namespace base
