// Where the program's message catalogs lie.
#pragma once

#include <string>

namespace platform {

// The folder holding <lang>/LC_MESSAGES/<domain>.mo: found, like the page side's module, from
// the program's own file: the installed folder relative to the installed program, or locale/
// beside it (the build tree); a test build with neither takes the build tree's. Empty when none
// is found: the C library's default folder applies.
std::string locale_dir();

}  // namespace platform
