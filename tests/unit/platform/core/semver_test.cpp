/*
 * Checks the version parser with texts it must split into numbers and optional labels, and with
 * near misses it must refuse whole.
 */
#include <gtest/gtest.h>

#include "platform/core/manifest.h"

namespace {

struct Valid {
  const char* text;
  std::uint64_t major, minor, patch;
  const char* pre_release;  // nullptr: none
  const char* build;
};

TEST(SemVer, Parses) {
  // A leading zero is allowed in build labels (001) and in a pre-release label with letters (0A),
  // but not in a purely numeric one (01, refused below). The last case is the largest 64-bit
  // value; one more is refused.
  const Valid cases[] = {
      {"1.0.0", 1, 0, 0, nullptr, nullptr},
      {"0.0.4", 0, 0, 4, nullptr, nullptr},
      {"10.20.30", 10, 20, 30, nullptr, nullptr},
      {"1.2.3-alpha", 1, 2, 3, "alpha", nullptr},
      {"1.2.3-alpha.1+build.5", 1, 2, 3, "alpha.1", "build.5"},
      {"1.0.0+20130313144700", 1, 0, 0, nullptr, "20130313144700"},
      {"1.0.0-0A.is.legal", 1, 0, 0, "0A.is.legal", nullptr},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", nullptr},
      {"1.0.0+001", 1, 0, 0, nullptr, "001"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto version = platform::parse_semver(c.text);
    ASSERT_TRUE(version) << c.text;
    EXPECT_EQ(version->major, c.major) << c.text;
    EXPECT_EQ(version->minor, c.minor) << c.text;
    EXPECT_EQ(version->patch, c.patch) << c.text;
    EXPECT_EQ(version->pre_release.value_or("<none>"), c.pre_release ? c.pre_release : "<none>")
        << c.text;
    EXPECT_EQ(version->build.value_or("<none>"), c.build ? c.build : "<none>") << c.text;
  }
}

TEST(SemVer, Rejects) {
  const char* cases[] = {
      "",
      "1",
      "1.0",
      "1.0.0.0",
      "01.0.0",
      "1.01.0",
      "1.0.00",
      "a.b.c",
      "1..0",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-01",
      "1.0.0-a..b",
      "1.0.0+a..b",
      "1.0.0-a_b",
      "-1.0.0",
      " 1.0.0",
      "1.0.0 ",
      "v1.0.0",
      "18446744073709551616.0.0",
      "1.0.0+build+again",
  };
  for (const char* text : cases) EXPECT_FALSE(platform::parse_semver(text)) << '"' << text << '"';
}

}  // namespace
