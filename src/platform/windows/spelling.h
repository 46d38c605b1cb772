// Internal to the layer: the engine's spell checker for editable fields.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace platform {

// The dictionaries to check with, most wanted first: the user's languages (from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG, as `names` gives them), then Persian and American English. A
// name with a territory ("fa_IR") stands for its bare language ("fa"), so one dictionary is
// not loaded twice under two names; codesets and modifiers are dropped, "C" and "POSIX" left out.
std::vector<std::string> spelling_languages(const char* const* names);

// Turns spell checking on with the dictionaries of spelling_languages(). The engine leaves out
// any that is not installed, without a word.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace platform
