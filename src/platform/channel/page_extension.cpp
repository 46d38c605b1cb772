#include "platform/channel/page_extension.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/app/assets.h"
#include "platform/app/test_hooks.h"
#include "platform/gobject_ptr.h"
#include "platform/windows/touch_input.h"

namespace platform {

PLATFORM_G_DELETER(GVariant, g_variant_unref);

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

bool same_grant(const Grant& a, const Grant& b) {
  return a.context.local == b.context.local && a.context.pattern == b.context.pattern &&
         a.windows == b.windows;
}

GVariant* grants_variant(const std::vector<const Grant*>& grants) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(bas)"));
  for (const Grant* grant : grants) {
    GVariantBuilder components;
    g_variant_builder_init(&components, G_VARIANT_TYPE_STRING_ARRAY);
    if (const auto& pattern = grant->context.pattern; pattern && !grant->context.local) {
      for (const std::string* part :
           {&pattern->protocol(), &pattern->username(), &pattern->password(), &pattern->hostname(),
            &pattern->port(), &pattern->pathname(), &pattern->search(), &pattern->hash()}) {
        g_variant_builder_add(&components, "s", part->c_str());
      }
    }
    g_variant_builder_add(&list, "(bas)", grant->context.local, &components);
  }
  return g_variant_builder_end(&list);
}

GVariant* commands_variant(const AccessPolicy& policy, const std::vector<const Grant*>& numbered) {
  auto number_of = [&](const Grant& grant) {
    const auto at = std::find_if(numbered.begin(), numbered.end(),
                                 [&](const Grant* known) { return same_grant(*known, grant); });
    return static_cast<guint32>(at - numbered.begin());
  };
  std::map<std::string, std::pair<std::vector<guint32>, std::vector<guint32>>, std::less<>> rules;
  for (const auto& [command, grants] : policy.allowed) {
    for (const Grant& grant : grants) rules[command].first.push_back(number_of(grant));
  }
  for (const auto& [command, grants] : policy.denied) {
    for (const Grant& grant : grants) rules[command].second.push_back(number_of(grant));
  }
  GVariantBuilder map;
  g_variant_builder_init(&map, G_VARIANT_TYPE("a{s(auau)}"));
  for (const auto& [command, lists] : rules) {
    GVariant* allowed = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, lists.first.data(),
                                                  lists.first.size(), sizeof(guint32));
    GVariant* denied = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, lists.second.data(),
                                                 lists.second.size(), sizeof(guint32));
    g_variant_builder_add(&map, "{s(@au@au)}", command.c_str(), allowed, denied);
  }
  return g_variant_builder_end(&map);
}

}  // namespace

GVariant* page_side_data(const AccessPolicy& policy, bool publish_interface) {
  const auto numbered = numbered_grants(policy);
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&data, "{sv}", "channel.interface",
                        g_variant_new_boolean(publish_interface));
  g_variant_builder_add(&data, "{sv}", "channel.local-origin",
                        g_variant_new_string(std::string(kAppOrigin).c_str()));
  g_variant_builder_add(&data, "{sv}", "channel.grants", grants_variant(numbered));
  g_variant_builder_add(&data, "{sv}", "channel.commands", commands_variant(policy, numbered));
  return g_variant_builder_end(&data);
}

std::vector<const Grant*> numbered_grants(const AccessPolicy& policy) {
  std::vector<const Grant*> numbered;
  for (const auto* map : {&policy.allowed, &policy.denied}) {
    for (const auto& [command, grants] : *map) {
      for (const Grant& grant : grants) {
        if (std::none_of(numbered.begin(), numbered.end(),
                         [&](const Grant* known) { return same_grant(*known, grant); })) {
          numbered.push_back(&grant);
        }
      }
    }
  }
  return numbered;
}

std::vector<guint32> grants_in_window(const AccessPolicy& policy, std::string_view label) {
  std::vector<guint32> in_window;
  const auto numbered = numbered_grants(policy);
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const auto& windows = numbered[i]->windows;
    if (std::any_of(windows.begin(), windows.end(),
                    [&](const std::string& pattern) { return glob_match(pattern, label); })) {
      in_window.push_back(static_cast<guint32>(i));
    }
  }
  return in_window;
}

void install_page_extension(App::Impl& app, WebKitWebContext* context) {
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
