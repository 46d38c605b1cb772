#include "platform/channel/page_extension.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

namespace {

constexpr const char* kModuleName = "liborvel-page.so";

// The module's folder, found once from the program's own file: beside it in the build tree
// (web-extensions/), or at its installed place relative to the installed program. Neither comes
// from the environment, so nothing outside the program's own files chooses the code that runs
// in its web processes.
const std::string& module_dir() {
  static const std::string dir = [] {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    const auto bin = self.parent_path();
    for (const auto& candidate :
         {bin / PLATFORM_PAGE_EXTENSION_FROM_BINDIR, bin / "web-extensions"}) {
      if (std::filesystem::is_regular_file(candidate / kModuleName, error)) {
        return candidate.lexically_normal().string();
      }
    }
    return std::string();
  }();
  return dir;
}

void on_initialize(WebKitWebContext* context, gpointer) {
  const std::string& dir = module_dir();
  if (dir.empty()) {
    std::fprintf(stderr,
                 "%s not found beside the program or at its installed place: pages get "
                 "no native interface\n",
                 kModuleName);
    std::fflush(stderr);
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, dir.c_str());
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_builder_end(&data));
}

}  // namespace

void install_page_extension(App::Impl&, WebKitWebContext* context) {
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize), nullptr);
}

}  // namespace platform
