/*
 * Reduces the locale names to an ordered list of dictionaries without repeats and hands it to the
 * web context.
 */
#include "platform/windows/spelling.h"

#include <algorithm>
#include <string_view>

namespace platform {

std::vector<std::string> spelling_languages(const char* const* names) {
  std::vector<std::string> languages;
  auto add = [&](std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return;
    const std::string_view base = name.substr(0, name.find('_'));
    // "de_DE.UTF-8", "de_DE", "de", "C" gives just "de_DE" before the two fixed entries. The check
    // looks backwards only: "de" ahead of "de_DE" keeps both.
    const bool known = std::any_of(languages.begin(), languages.end(), [&](const std::string& l) {
      // The same name, or its bare language after one with a territory.
      return l == name || (base == name && std::string_view(l).substr(0, l.find('_')) == base);
    });
    if (!known) languages.emplace_back(name);
  };
  for (; names && *names; ++names) add(*names);
  add("fa_IR");
  add("en_US");
  return languages;
}

void enable_spell_checking(WebKitWebContext* context) {
  const auto languages = spelling_languages(g_get_language_names());
  // Borrows the strings of `languages`, which must stay unchanged until the call below returns;
  // the null ends the array.
  std::vector<const char*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace platform
