// https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
#include <array>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "base/try.h"

#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/unicode.h"
#include "url/url.h"

namespace url {
namespace {

using detail::is_ascii_digit;
using detail::is_ascii_hex_digit;

using IPv6Address = std::array<std::uint16_t, 8>;

// Numbers in IPv4 parts are kept in 64 bits and clamped, so that any part that does not fit
// 32 bits still compares as out of range.
constexpr char32_t kEof = 0xFFFFFFFF;

constexpr std::uint64_t kClamp = std::uint64_t{1} << 40;

struct IPv4Number {
  std::uint64_t value;
  bool validation_error;
};

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<IPv4Number> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2. Let validationError be false.
  bool validation_error = false;
  // 3. Let R be 10.
  int radix = 10;
  // 4. If input contains at least two code points and the first two are "0X" or "0x": set
  //    validationError to true, remove the first two code points, set R to 16.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // 5. Otherwise, if input contains at least two code points and the first is "0": set
    //    validationError to true, remove the first code point, set R to 8.
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  if (input.empty()) return IPv4Number{0, true};
  // 7. If input contains a code point that is not a radix-R digit, then return failure.
  // 8. Let output be the mathematical integer value that is represented by input in radix-R.
  std::uint64_t output = 0;
  for (char c : input) {
    int digit;
    if (radix == 16) {
      if (!is_ascii_hex_digit(static_cast<unsigned char>(c))) return std::nullopt;
      digit = detail::hex_value(static_cast<unsigned char>(c));
    } else {
      if (c < '0' || c >= '0' + radix) return std::nullopt;
      digit = c - '0';
    }
    output = output * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (output > kClamp) output = kClamp;
  }
  // 9. Return (output, validationError).
  return IPv4Number{output, validation_error};
}

std::vector<std::string_view> strictly_split_on_dot(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  std::vector<std::string_view> parts = strictly_split_on_dot(input);
  // 2. If the last item in parts is the empty string: return false if parts's size is 1,
  //    otherwise remove the last item.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  // 3. Let last be the last item in parts.
  const std::string_view last = parts.back();
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  // 6. Return false.
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
Result<std::uint32_t> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  std::vector<std::string_view> parts = strictly_split_on_dot(input);
  // 2. If the last item in parts is the empty string: IPv4-empty-part validation error; if
  //    parts's size is greater than 1, remove the last item.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
  if (parts.size() > 4) return base::fail("IPv4-too-many-parts");
  // 4. Let numbers be an empty list.
  std::vector<std::uint64_t> numbers;
  // 5. For each part of parts: parse it as an IPv4 number; on failure, IPv4-non-numeric-part
  //    validation error, return failure. (A non-decimal part is an IPv4-non-decimal-part
  //    validation error that does not stop parsing.)
  for (std::string_view part : parts) {
    const std::optional<IPv4Number> result = parse_ipv4_number(part);
    if (!result) return base::fail("IPv4-non-numeric-part");
    numbers.push_back(result->value);
  }
  // 7. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
  // 8. If any but the last item in numbers is greater than 255, then return failure.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return base::fail("IPv4-out-of-range-part");
  // 9. If the last item in numbers is greater than or equal to 256^(5 − numbers's size),
  //    then return failure.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return base::fail("IPv4-out-of-range-part");
  // 10. Let ipv4 be the last item in numbers.
  std::uint64_t ipv4 = numbers.back();
  // 11. Remove the last item from numbers.
  numbers.pop_back();
  // 12-13. Add each remaining n × 256^(3 − counter).
  for (std::size_t counter = 0; counter < numbers.size(); ++counter)
    ipv4 += numbers[counter] << (8 * (3 - counter));
  // 14. Return ipv4.
  return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
std::string serialize_ipv4(std::uint32_t address) {
  std::string output;
  for (int i = 3; i >= 0; --i) {
    output += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) output.push_back('.');
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
Result<IPv6Address> parse_ipv6(std::u32string_view input) {
  // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
  IPv6Address address{};
  // 2. Let pieceIndex be 0.
  std::size_t piece_index = 0;
  // 3. Let compress be null.
  std::optional<std::size_t> compress;
  // 4. Let pointer be a pointer for input.
  std::size_t pointer = 0;
  // EOF reads as a value no code point has.
  auto c = [&]() -> char32_t { return pointer < input.size() ? input[pointer] : kEof; };
  auto eof = [&] { return pointer >= input.size(); };
  // 5. If c is U+003A (:):
  if (c() == ':') {
    // 5.1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
    //      error, return failure.
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':')
      return base::fail("IPv6-invalid-compression");
    // 5.2. Increase pointer by 2.
    pointer += 2;
    // 5.3. Increase pieceIndex by 1 and then set compress to pieceIndex.
    compress = ++piece_index;
  }
  // 6. While c is not the EOF code point:
  while (!eof()) {
    // 6.1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
    if (piece_index == 8) return base::fail("IPv6-too-many-pieces");
    // 6.2. If c is U+003A (:):
    if (c() == ':') {
      // 6.2.1. If compress is non-null, IPv6-multiple-compression validation error, failure.
      if (compress) return base::fail("IPv6-multiple-compression");
      // 6.2.2. Increase pointer and pieceIndex by 1, set compress to pieceIndex, and continue.
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    // 6.3. Let value and length be 0.
    std::uint32_t value = 0;
    std::size_t length = 0;
    // 6.4. While length is less than 4 and c is an ASCII hex digit, set value to
    //      value × 0x10 + c interpreted as hexadecimal number, and increase pointer and length.
    while (length < 4 && !eof() && is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<std::uint32_t>(detail::hex_value(c()));
      ++pointer;
      ++length;
    }
    // 6.5. If c is U+002E (.):
    if (c() == '.' && !eof()) {
      // 6.5.1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, failure.
      if (length == 0) return base::fail("IPv4-in-IPv6-invalid-code-point");
      // 6.5.2. Decrease pointer by length.
      pointer -= length;
      // 6.5.3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation error,
      //        return failure.
      if (piece_index > 6) return base::fail("IPv4-in-IPv6-too-many-pieces");
      // 6.5.4. Let numbersSeen be 0.
      int numbers_seen = 0;
      // 6.5.5. While c is not the EOF code point:
      while (!eof()) {
        // 6.5.5.1. Let ipv4Piece be null.
        std::optional<std::uint32_t> ipv4_piece;
        // 6.5.5.2. If numbersSeen is greater than 0: if c is "." and numbersSeen is less than 4,
        //          increase pointer by 1; otherwise IPv4-in-IPv6-invalid-code-point, failure.
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4)
            ++pointer;
          else
            return base::fail("IPv4-in-IPv6-invalid-code-point");
        }
        // 6.5.5.3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point, failure.
        if (eof() || !is_ascii_digit(c())) return base::fail("IPv4-in-IPv6-invalid-code-point");
        // 6.5.5.4. While c is an ASCII digit:
        while (!eof() && is_ascii_digit(c())) {
          // 6.5.5.4.1. Let number be c interpreted as decimal number.
          const std::uint32_t number = c() - '0';
          // 6.5.5.4.2. If ipv4Piece is null, set it to number; otherwise, if ipv4Piece is 0,
          //            IPv4-in-IPv6-invalid-code-point, failure; otherwise ipv4Piece × 10 + number.
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return base::fail("IPv4-in-IPv6-invalid-code-point");
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          // 6.5.5.4.3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part
          //            validation error, return failure.
          if (*ipv4_piece > 255) return base::fail("IPv4-in-IPv6-out-of-range-part");
          // 6.5.5.4.4. Increase pointer by 1.
          ++pointer;
        }
        // 6.5.5.5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        // 6.5.5.6. Increase numbersSeen by 1.
        ++numbers_seen;
        // 6.5.5.7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6.5.6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, failure.
      if (numbers_seen != 4) return base::fail("IPv4-in-IPv6-too-few-parts");
      // 6.5.7. Break.
      break;
    }
    // 6.6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is then the EOF code
    //      point, IPv6-invalid-code-point validation error, return failure.
    if (!eof() && c() == ':') {
      ++pointer;
      if (eof()) return base::fail("IPv6-invalid-code-point");
    } else if (!eof()) {
      // 6.7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation
      //      error, return failure.
      return base::fail("IPv6-invalid-code-point");
    }
    // 6.8. Set address[pieceIndex] to value.
    address[piece_index] = static_cast<std::uint16_t>(value);
    // 6.9. Increase pieceIndex by 1.
    ++piece_index;
  }
  // 7. If compress is non-null: move the pieces after compress to the end.
  if (compress) {
    // 7.1. Let swaps be pieceIndex − compress.
    std::size_t swaps = piece_index - *compress;
    // 7.2. Set pieceIndex to 7.
    piece_index = 7;
    // 7.3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex]
    //      with address[compress + swaps − 1], and decrease both by 1.
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if pieceIndex is not 8, IPv6-too-few-pieces validation error, failure.
    return base::fail("IPv6-too-few-pieces");
  }
  // 9. Return address.
  return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
std::string serialize_ipv6(const IPv6Address& address) {
  // 1. Let output be the empty string.
  std::string output;
  // 2. Let compress be the index of the first item of the first longest run of 0 pieces that is
  //    longer than one piece, or null.
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  // 3. Let ignore0 be false.
  bool ignore0 = false;
  // 4. For each pieceIndex in the range 0 to 7, inclusive:
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
    // 4.1. If ignore0 is true and address[pieceIndex] is 0, then continue; otherwise, if ignore0
    //      is true, set ignore0 to false.
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    // 4.2. If compress is pieceIndex: append "::" if pieceIndex is 0, ":" otherwise; set
    //      ignore0 to true and continue.
    if (compress == piece_index) {
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // 4.3. Append address[pieceIndex], represented as the shortest lowercase hexadecimal number.
    const std::uint16_t piece = address[piece_index];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        output.push_back(kHex[digit]);
        started = true;
      }
    }
    // 4.4. If pieceIndex is not 7, then append U+003A (:) to output.
    if (piece_index != 7) output.push_back(':');
  }
  // 5. Return output.
  return output;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
Result<std::string> parse_opaque_host(std::u32string_view input) {
  // 1. If input contains a forbidden host code point, host-invalid-code-point validation error,
  //    return failure.
  for (char32_t c : input)
    if (detail::is_forbidden_host_code_point(c)) return base::fail("host-invalid-code-point");
  // 2-3. Code points that are not URL code points, and stray "%", are invalid-URL-unit
  //      validation errors that do not stop parsing.
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
  //    percent-encode set.
  std::string output;
  output.reserve(input.size());
  for (char32_t c : input) detail::append_percent_encoded(output, c, EncodeSet::C0Control);
  return output;
}

}  // namespace

namespace detail {

// https://url.spec.whatwg.org/#concept-host-parser over code points, as the URL parser holds them.
Result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
  // 1. If input starts with U+005B ([):
  if (!input.empty() && input.front() == '[') {
    // 1.1. If input does not end with U+005D (]), IPv6-unclosed validation error, failure.
    if (input.size() < 2 || input.back() != ']') return base::fail("IPv6-unclosed");
    // 1.2. Return the result of IPv6 parsing input with its leading [ and trailing ] removed.
    const IPv6Address address = TRY(parse_ipv6(input.substr(1, input.size() - 2)));
    return "[" + serialize_ipv6(address) + "]";
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);
  // 3. Assert: input is not the empty string.
  // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding
  //    of input.
  std::string encoded;
  encoded.reserve(input.size());
  for (char32_t c : input) append_utf8(encoded, c);
  const std::string domain = lossy_utf8(percent_decode(encoded));
  // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
  // 6. If asciiDomain is failure, then return failure.
  Result<std::string> ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) return ascii_domain;
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) {
    return serialize_ipv4(TRY(parse_ipv4(*ascii_domain)));
  }
  // 8. Return asciiDomain.
  return ascii_domain;
}

}  // namespace detail

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  return detail::parse_host(detail::utf8_decode(input), is_opaque);
}

}  // namespace url
