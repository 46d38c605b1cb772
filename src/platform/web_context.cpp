#include <cstdio>
#include <string>

#include "platform/app_impl.h"
#include "platform/app_scheme.h"
#include "platform/data_dir_lock.h"
#include "platform/download_guard.h"
#include "platform/page_extension.h"
#include "platform/paths.h"
#include "platform/test_hooks.h"

namespace platform {

Result<WebKitWebContext*> web_context(App::Impl& app) {
  if (app.web_context) return app.web_context.get();

  const std::string& identifier = app.manifest.identity.identifier;
  const auto data_dir = paths::data_dir(identifier);
  if (auto created = paths::create_private_dir(data_dir); !created) return fail(created.error());
  const auto cache_dir = paths::cache_dir(identifier);
  if (auto created = paths::create_private_dir(cache_dir); !created) return fail(created.error());

  // A second copy on the same home must not write into the first one's databases: it gets
  // website data of its own in memory, gone when it ends, and the first keeps everything.
  const bool own_data_dir = hold_data_dir(data_dir);
  if (!own_data_dir) {
    std::fprintf(stderr,
                 "%s is in use by another running copy: this window keeps its cookies and "
                 "storage in memory only\n",
                 data_dir.c_str());
    std::fflush(stderr);
  }
  auto manager = GRef<WebKitWebsiteDataManager>::adopt(
      own_data_dir
          ? webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                            "base-cache-directory", cache_dir.c_str(), nullptr)
          : webkit_website_data_manager_new_ephemeral());
  auto context = GRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));

  // Cookies outlive the process (a login to the panel survives a restart).
  if (own_data_dir) {
    const auto cookie_file = data_dir / "cookies.sqlite";
    // Made 0600 before the engine opens it (it would take the umask's 0644); the database's
    // journal files take the same bits from it.
    if (auto created = paths::create_private_file(cookie_file); !created) {
      return fail(created.error());
    }
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  register_app_scheme(context.get(), app.manifest.assets);
  install_page_extension(app, context.get());
  guard_downloads(context.get());
  if (auto hooked = test_hooks::apply_to_context(context.get(), manager.get()); !hooked) {
    return fail(hooked.error());
  }

  app.web_context = std::move(context);
  return app.web_context.get();
}

}  // namespace platform
