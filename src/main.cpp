// Start-up of the whiteboard shell: answer the command line, register the command handler and
// the setup hook, build the manifest and the application, and run until the panel window closes
// or an exit is requested.
#include <glib/gi18n.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_table.h"
#include "manifest/manifest.h"
#include "manifest/version.h"
#include "platform/app/app.h"
#include "platform/app/command_line.h"
#include "platform/app/locale_dir.h"
#include "platform/readahead/readahead.h"
#include "shell/panel_settings.h"
#include "shell/setup.h"
#include "shell_build_settings.h"
#include "update/admin_policy.h"

namespace {

// Translated where it is shown; the option names themselves stay as they are typed.
constexpr const char* kUsage =
    N_("Usage: orvel-whiteboard [--help | --version]\n"
       "Opens the whiteboard panel of the Orvel product in a maximized window.\n"
       "\n"
       "  -h, --help     show this help and exit\n"
       "      --version  show the version and exit\n");

// The exit status when the command line answers by itself, or nothing when the window should
// open. Read before anything touches the display, so that --version works without one; GTK's own
// options are taken out of argv here and applied when the application starts. Any argument not
// known is refused as a whole: nothing is started on a half-understood line.
std::optional<int> answer_command_line(int& argc, char**& argv) {
  const platform::CommandLine line = platform::read_command_line(argc, argv, "orvel-whiteboard");
  const bool help = line.help, version = line.version;
  if (line.refused) {
    std::fprintf(stderr, _("orvel-whiteboard: unknown option '%s' (see --help)\n"),
                 line.refused->c_str());
    return 2;
  }
  if (line.error) {
    std::fprintf(stderr, "orvel-whiteboard: %s (see --help)\n", line.error->c_str());
    return 2;
  }
  if (help) {
    std::fputs(_(kUsage), stdout);
  } else if (version) {
    std::printf("orvel-whiteboard %s\n", ORVEL_VERSION);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The user's language for every word shown, --help's included; catalogs from the program's
  // own tree, as the page side's module is.
  std::setlocale(LC_ALL, "");
  if (const std::string dir = platform::locale_dir(); !dir.empty()) {
    bindtextdomain(GETTEXT_PACKAGE, dir.c_str());
  }
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
  // What assistive tools and the desktop call the program: the window's own title in Persian.
  g_set_application_name(_("Orvel Whiteboard"));
  if (const auto status = answer_command_line(argc, argv)) return *status;
  // First, so that its reads overlap all of start-up; it ends (joined) when main returns.
  const auto read_ahead = platform::start_read_ahead(manifest::build_identity().identifier);
  // Read once, now: its notes reach the journal at start, not at the first update.
  const update::AdminPolicy& policy = update::admin_policy();
  platform::Builder builder;
  builder.read_ahead(read_ahead.get());
  builder.network_proxy(policy.proxy);
  builder.invoke_handler(commands::dispatch);
  builder.setup([settings = shell::PanelSettings{ORVEL_PANEL_URL, ORVEL_WINDOW_TITLE}](
                    platform::App& app) { return shell::setup(app, settings); });

  auto app = builder.build(manifest::build_manifest());
  if (!app) {
    std::fprintf(stderr, "error while running orvel desktop shell: %s\n", app.error().c_str());
    std::fflush(stderr);
    std::abort();
  }
  return app->run();
}
