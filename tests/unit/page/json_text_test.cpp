// JSON text from the engine's writer, made ready for a UTF-8 reader.
#include "page/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, LoneSurrogateEscapesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {R"({"a":"plain"})", R"({"a":"plain"})"},
      {R"("\ud800")", "\"" + fffd + "\""},
      {R"("\uDC00x\udbff")", "\"" + fffd + "x" + fffd + "\""},
      // A pair stays a pair; a high one followed by another high one is two lone ones.
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
      {R"("\ud83d\ud83d\ude00")", "\"" + fffd + R"(\ud83d\ude00")"},
      // An escaped backslash is no escape's start, and other escapes stay as written.
      {R"("\\ud800")", R"("\\ud800")"},
      {R"("\\\ud800\n\u0041")", "\"\\\\" + fffd + R"(\n\u0041")"},
      // Cut short at the end: left alone, for the reader to refuse.
      {R"("\ud8)", R"("\ud8)"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    page::replace_lone_surrogate_escapes(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
