#include "platform/channel/page_extension.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/channel/input_data.h"
#include "platform/testing/test_hooks.h"
#include "policy/wire.h"
#include "protocol/channel.h"

namespace platform {

namespace {

constexpr const char* kModuleName = "liborvel-page.so";

// The module's folder, found once from the program's own file: at its installed place relative
// to the installed program, or beside it (web-extensions/, as in the build tree); a test build
// with neither, such as a test's program in a folder of its own, takes the build tree's. None
// comes from the environment, so nothing outside the program's own files chooses the code that
// runs in its web processes.
const std::string& module_dir() {
  static const std::string dir = [] {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
      const auto bin = self.parent_path();
      for (const auto& candidate :
           {bin / PLATFORM_PAGE_EXTENSION_FROM_BINDIR, bin / "web-extensions"}) {
        if (std::filesystem::is_regular_file(candidate / kModuleName, error)) {
          return candidate.lexically_normal().string();
        }
      }
    }
    const char* tree = test_hooks::page_extension_dir();
    return tree ? std::string(tree) : std::string();
  }();
  return dir;
}

}  // namespace

GVariant* page_side_data(const policy::AccessPolicy& policy, bool publish_interface) {
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&data, "{sv}", protocol::kPublishInterfaceKey,
                        g_variant_new_boolean(publish_interface));
  g_variant_builder_add(&data, "{sv}", protocol::kPolicyKey, policy::to_variant(policy));
  return g_variant_builder_end(&data);
}

void install_page_extension(AppState& app, WebKitWebContext* context) {
  const std::string& dir = module_dir();
  if (dir.empty()) {
    std::fprintf(stderr,
                 "%s not found beside the program or at its installed place: pages get no "
                 "native interface\n",
                 kModuleName);
    std::fflush(stderr);
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, dir.c_str());
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  GUniquePtr<GVariant> channel(g_variant_ref_sink(
      page_side_data(app.manifest.policy, app.manifest.settings.with_global_api)));
  GVariantIter entries;
  g_variant_iter_init(&entries, channel.get());
  while (GUniquePtr<GVariant> entry{g_variant_iter_next_value(&entries)}) {
    g_variant_builder_add_value(&data, entry.get());
  }
  add_input_data(&data);
  // Taken by the engine (a floating reference) and handed to every web process it starts.
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_builder_end(&data));
}

}  // namespace platform
