// https://www.rfc-editor.org/rfc/rfc3492
#include "url/idna/punycode.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace url::idna {
namespace {

// 5. Parameter values for Punycode
constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = 0xFFFFFFFF;

// 6.1 Bias adaptation function
std::uint32_t adapt(std::uint32_t delta, std::uint32_t numpoints, bool firsttime) {
  delta = firsttime ? delta / kDamp : delta / 2;
  delta += delta / numpoints;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  return std::nullopt;
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  return k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
}

// Counts over the positions 0..size-1 of a label: add one at a position, count those before a
// position, find the position of the k-th. Both Punycode directions use it to stay O(n log n)
// where the RFC's loops are O(n^2): a hostile page can hand over a host of any length.
class PositionCounts {
 public:
  // All positions hold `initial` (0 or 1).
  PositionCounts(std::size_t size, std::uint32_t initial) : tree_(size + 1, 0) {
    for (std::size_t i = 1; i <= size; ++i) {
      tree_[i] += initial;
      const std::size_t parent = i + (i & (~i + 1));
      if (parent <= size) tree_[parent] += tree_[i];
    }
    top_ = 1;
    while (top_ * 2 <= size) top_ *= 2;
  }
  void add(std::size_t position, std::int32_t value) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1))
      tree_[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(tree_[i]) + value);
  }
  // The sum over positions [0, end).
  std::uint32_t before(std::size_t end) const {
    std::uint32_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The position holding the (k+1)-th one; k is below the total.
  std::size_t kth(std::uint32_t k) const {
    std::size_t position = 0;
    for (std::size_t step = top_; step > 0; step /= 2) {
      if (position + step < tree_.size() && tree_[position + step] <= k) {
        position += step;
        k -= tree_[position];
      }
    }
    return position;
  }

 private:
  std::vector<std::uint32_t> tree_;
  std::size_t top_;
};

bool add_checked(std::uint32_t& value, std::uint32_t addend) {
  if (addend > kMaxInt - value) return false;
  value += addend;
  return true;
}

}  // namespace

// 6.3 Encoding procedure. The RFC's pass over the whole input for each code point m counts the
// code points below m between consecutive occurrences of m; here those counts come from
// PositionCounts, with the code points below m marked, taking m's occurrences in order.
std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string output;
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  const std::size_t length = input.size();
  PositionCounts below(length, 0);
  std::vector<std::size_t> order;
  // Copy the basic code points to the output in order.
  for (std::size_t j = 0; j < length; ++j) {
    if (input[j] < 0x80) {
      output.push_back(static_cast<char>(input[j]));
      below.add(j, 1);
    } else {
      order.push_back(j);
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return input[a] < input[b]; });
  const auto b = static_cast<std::uint32_t>(output.size());
  std::uint32_t h = b;
  if (b > 0) output.push_back('-');
  for (std::size_t group = 0; group < order.size();) {
    // Let m = the minimum code point >= n in the input.
    const char32_t m = input[order[group]];
    if (m - n > (kMaxInt - delta) / (h + 1)) return std::nullopt;
    delta += (m - n) * (h + 1);
    n = m;
    std::size_t end = group;
    std::size_t from = 0;
    for (; end < order.size() && input[order[end]] == m; ++end) {
      const std::size_t j = order[end];
      if (!add_checked(delta, below.before(j) - below.before(from))) return std::nullopt;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        output.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      output.push_back(encode_digit(q));
      bias = adapt(delta, h + 1, h == b);
      delta = 0;
      ++h;
      from = j + 1;
    }
    if (!add_checked(delta, below.before(length) - below.before(from))) return std::nullopt;
    for (std::size_t t = group; t < end; ++t) below.add(order[t], 1);
    if (!add_checked(delta, 1)) return std::nullopt;
    ++n;
    group = end;
  }
  return output;
}

// 6.2 Decoding procedure. Each code point is inserted at index i of the output as it then is;
// the insertions are recorded and placed afterwards, last first, each in the i-th slot that later
// ones left free.
std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::vector<std::pair<char32_t, std::uint32_t>> insertions;
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  // The basic code points are those before the last delimiter, if there is one; a delimiter
  // with none before it is not consumed, and then fails as a digit.
  const std::size_t delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t j = 0; j < delimiter; ++j) {
      const auto c = static_cast<unsigned char>(input[j]);
      if (c >= 0x80) return std::nullopt;
      insertions.emplace_back(c, static_cast<std::uint32_t>(j));
    }
    in = delimiter + 1;
  }
  while (in < input.size()) {
    const std::uint32_t oldi = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const std::optional<std::uint32_t> digit = decode_digit(input[in++]);
      if (!digit) return std::nullopt;
      if (*digit > (kMaxInt - i) / w) return std::nullopt;
      i += *digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMaxInt / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto count = static_cast<std::uint32_t>(insertions.size() + 1);
    bias = adapt(i - oldi, count, oldi == 0);
    if (i / count > kMaxInt - n) return std::nullopt;
    n += i / count;
    i %= count;
    // A decoded value that is a surrogate or past U+10FFFF is not a code point.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    insertions.emplace_back(static_cast<char32_t>(n), i);
    ++i;
  }
  std::u32string output(insertions.size(), U'\0');
  PositionCounts free_slots(insertions.size(), 1);
  for (std::size_t k = insertions.size(); k-- > 0;) {
    const std::size_t slot = free_slots.kth(insertions[k].second);
    output[slot] = insertions[k].first;
    free_slots.add(slot, -1);
  }
  return output;
}

}  // namespace url::idna
