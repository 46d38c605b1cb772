// Start-up of the whiteboard shell: register the command handler and the setup hook, build the
// manifest and the application, and run until the panel window closes or an exit is requested.
#include <cstdio>
#include <cstdlib>

#include "bridge/command_table.h"
#include "manifest/manifest.h"
#include "platform/app.h"
#include "platform/readahead.h"
#include "shell/panel_settings.h"
#include "shell/setup.h"
#include "shell_build_settings.h"

int main() {
  // First, so that its reads overlap all of start-up; it ends (joined) when main returns.
  const auto read_ahead = platform::start_read_ahead(manifest::build_identity().identifier);
  platform::Builder builder;
  builder.read_ahead(read_ahead.get());
  builder.invoke_handler(bridge::dispatch);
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
