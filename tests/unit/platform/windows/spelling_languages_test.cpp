/*
 * Checks which spelling languages are chosen and in what order: the user's own first, then fa_IR
 * and en_US, none of them twice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/spelling.h"

namespace {

using Languages = std::vector<std::string>;

// "de_DE.UTF-8@euro", "de_DE" and "de" together give one "de_DE": encoding and modifier are cut
// off, and names without a region add nothing.
TEST(SpellingLanguages, UsersLanguagesThenPersianAndEnglishOnce) {
  struct Case {
    std::vector<const char*> names;  // as g_get_language_names() gives them
    Languages expected;
  };
  const Case cases[] = {
      {{"fa_IR.UTF-8", "fa_IR", "fa.UTF-8", "fa", "C"}, {"fa_IR", "en_US"}},
      {{"C.UTF-8", "C"}, {"fa_IR", "en_US"}},
      {{"POSIX"}, {"fa_IR", "en_US"}},
      {{"de_DE.UTF-8@euro", "de_DE", "de", "C"}, {"de_DE", "fa_IR", "en_US"}},
      // LANGUAGE may list several; each keeps its place.
      {{"en_GB", "en", "fa_IR", "fa", "C"}, {"en_GB", "fa_IR", "en_US"}},
      {{"en_US.UTF-8", "en_US", "en", "C"}, {"en_US", "fa_IR"}},
      {{}, {"fa_IR", "en_US"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> names = c.names;
    // The list ends at a null pointer, so even an empty row needs one.
    names.push_back(nullptr);
    EXPECT_EQ(platform::spelling_languages(names.data()), c.expected) << names[0];
  }
}

}  // namespace
