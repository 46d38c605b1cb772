// Path bytes as the page receives them: UTF-8, with each invalid sequence replaced by U+FFFD.
#include "update/path_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PathText, Table) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/orvel-update/x.deb", "/tmp/orvel-update/x.deb"},
      {"/t\xC3\xA9mp/\xF0\x9F\x99\x82", "/t\xC3\xA9mp/\xF0\x9F\x99\x82"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC0\x80", r + r},  // overlong: no valid prefix
      {"\xE2\x82"
       "x",
       r + "x"},                            // cut short: one replacement for the prefix
      {"\xED\xA0\x80", r + r + r},          // surrogate half
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x99", r},                  // cut at the end
      {"\x80\x80", r + r},                  // lone continuation bytes
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(base::lossy_utf8(bytes), text);
  }
}

}  // namespace
