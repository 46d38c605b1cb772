// The command line, read through GLib's option parser with GTK's own option group, so that the
// options every GTK program takes (--display, --gdk-debug, --class, ...) work here too. It opens
// no display: --help and --version are answered on a machine without one.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct CommandLine {
  bool help = false;     // -h, --help
  bool version = false;  // --version
  // The first argument nothing understood (an unknown option, a stray word, "--version=2"),
  // when there is one; the line is then refused as a whole.
  std::optional<std::string> refused;
  // GLib's or GTK's word on an option of theirs given a bad value, when there is one.
  std::optional<std::string> error;
};

// Reads `argv` and takes out of it what GTK's options said, which GTK applies when the
// application starts. `translation_domain` translates what the parser writes itself.
CommandLine read_command_line(int& argc, char**& argv, const char* translation_domain);

}  // namespace platform
