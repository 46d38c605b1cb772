// The chunk decoder: the examples of the page protocol, and the fast path against the
// byte-by-byte rule on random text.
#include "update/base64.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  std::string text;
  std::optional<Bytes> bytes;  // nullopt: "bad base64"
};

TEST(Base64, Table) {
  const std::vector<Case> cases = {
      {"QUJD", Bytes{0x41, 0x42, 0x43}},
      {"QQ", Bytes{0x41}},
      {"QQ==", Bytes{0x41}},
      {"QQ==QQ==", Bytes{0x41}},  // the first "=" ends the text
      {"Q", Bytes{}},             // six bits make no byte
      {"Q U\tJ\nD", Bytes{0x41, 0x42, 0x43}},
      {" Q\r\nU J\n\nD ", Bytes{0x41, 0x42, 0x43}},
      {"QUJDRA\nQQ", Bytes{0x41, 0x42, 0x43, 0x44, 0x04, 0x10}},  // bits run on across the blank
      {"QR==", Bytes{0x41}},  // leftover bits are dropped, even when not zero
      {"QQ-A", std::nullopt},
      {"QQ_A", std::nullopt},
      {"-", std::nullopt},
      {"QQ\vA", std::nullopt},  // vertical tab is not a blank here
      {"QUJD\xC3\xA9", std::nullopt},
      {"QQ==\xC3\xA9-_", Bytes{0x41}},  // nothing after "=" is looked at
      {"", Bytes{}},
      {"   \n", Bytes{}},
      {"=QUJD", Bytes{}},
      {"////", Bytes{0xFF, 0xFF, 0xFF}},
      {"+++A", Bytes{0xFB, 0xEF, 0x80}},
      {std::string("QU\0D", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const auto decoded = update::decode_base64(c.text);
    if (!c.bytes) {
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error(), "bad base64");
    } else {
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      EXPECT_EQ(*decoded, *c.bytes);
    }
  }
}

// The rule read literally, one byte at a time.
std::optional<Bytes> reference(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (char c : text) {
    if (c == '=') break;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const auto at = alphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(at);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> pending));
    }
  }
  return out;
}

TEST(Base64, EveryByteInsideARunOfSymbolsFollowsTheRule) {
  // Long runs are decoded sixteen symbols at a time; each byte value at each place of such a
  // run must still be judged as the rule judges it.
  const std::string run = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2";
  ASSERT_EQ(run.size(), 64u);
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < run.size(); ++at) {
      std::string text = run + run;
      text[at] = static_cast<char>(value);
      const auto expected = reference(text);
      const auto decoded = update::decode_base64(text);
      ASSERT_EQ(decoded.ok(), expected.has_value()) << value << " at " << at;
      if (expected) {
        ASSERT_EQ(*decoded, *expected) << value << " at " << at;
      }
    }
  }
}

TEST(Base64, FastPathAgreesWithTheRule) {
  std::mt19937 random(20261231);
  const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string blanks = " \t\r\n";
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    // Half the rounds are long runs of symbols with a rare other byte, as base64 from a page is:
    // they go through the block-wise path, whose check must send every non-symbol byte, of all
    // 256 values, to the rule.
    const bool long_runs = round % 2 == 1;
    const int length = static_cast<int>(random() % (long_runs ? 1000 : 200));
    const unsigned scale = long_runs ? 10000 : 100;
    for (int i = 0; i < length; ++i) {
      const unsigned roll = (random() % scale) * 100 / scale;
      if (roll < 85 || (long_runs && random() % 100 != 0)) {
        text += symbols[random() % symbols.size()];
      } else if (roll < 97) {
        text += blanks[random() % blanks.size()];
      } else if (roll < 99) {
        text += '=';
      } else {
        text += static_cast<char>(random() % 256);
      }
    }
    SCOPED_TRACE(testing::PrintToString(text));
    const auto expected = reference(text);
    const auto decoded = update::decode_base64(text);
    ASSERT_EQ(decoded.ok(), expected.has_value());
    if (expected) {
      EXPECT_EQ(*decoded, *expected);
    }
  }
}

}  // namespace
