#include "platform/app/command_line.h"

#include <gtk/gtk.h>

#include <string_view>

namespace platform {
namespace {

// Words GLib would read otherwise than as the one word nothing understands: "--" (the end of the
// options, taken away) and a value given to an option of ours that takes none ("--version=2").
bool refused_as_a_whole(std::string_view arg) {
  return arg == "--" || arg.starts_with("--help=") || arg.starts_with("--version=");
}

}  // namespace

CommandLine read_command_line(int& argc, char**& argv, const char* translation_domain) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    if (refused_as_a_whole(argv[i])) {
      line.refused = argv[i];
      return line;
    }
  }
  gboolean help = FALSE, version = FALSE;
  const GOptionEntry entries[] = {
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &help, nullptr, nullptr},
      {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version, nullptr, nullptr},
      {},
  };
  g_autoptr(GOptionContext) context = g_option_context_new(nullptr);
  g_option_context_set_translation_domain(context, translation_domain);
  // The program writes its own help; GLib's would list options it does not describe.
  g_option_context_set_help_enabled(context, FALSE);
  // Left in argv, so that the first of them is named as the program always named it.
  g_option_context_set_ignore_unknown_options(context, TRUE);
  GOptionGroup* main = g_option_group_new("orvel", "", "", nullptr, nullptr);
  g_option_group_add_entries(main, entries);
  g_option_group_set_translation_domain(main, translation_domain);
  g_option_context_set_main_group(context, main);
  // FALSE: the group opens no display; gtk_init_check does, later, on the one it names.
  g_option_context_add_group(context, gtk_get_option_group(FALSE));

  g_autoptr(GError) failure = nullptr;
  if (!g_option_context_parse(context, &argc, &argv, &failure)) {
    line.error = failure && failure->message ? failure->message : "";
    return line;
  }
  line.help = help;
  line.version = version;
  if (argc > 1) line.refused = argv[1];
  return line;
}

}  // namespace platform
