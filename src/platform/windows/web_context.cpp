#include "platform/windows/web_context.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/channel/page_extension.h"
#include "platform/dirs/cache_check.h"
#include "platform/dirs/data_dir_check.h"
#include "platform/dirs/data_dir_lock.h"
#include "platform/dirs/paths.h"
#include "platform/dirs/private_copy.h"
#include "platform/process/process.h"
#include "platform/scheme/app_scheme.h"
#include "platform/testing/test_hooks.h"
#include "platform/windows/auto_proxy.h"
#include "platform/windows/download_guard.h"
#include "platform/windows/proxy_settings.h"
#include "platform/windows/spelling.h"

namespace platform {

namespace {

// Readies the data and cache directories and the cookie database for a session kept on disk.
// Why that cannot be, as the start of the one line the user gets, or nothing when it can.
std::optional<std::string> why_in_memory(const std::filesystem::path& data_dir,
                                         const std::filesystem::path& cache_dir,
                                         const std::filesystem::path& cookie_file) {
  for (const auto* dir : {&data_dir, &cache_dir}) {
    if (auto created = paths::create_private_dir(*dir); !created) {
      return dir->string() + " cannot be made (" + created.error() + ")";
    }
  }
  switch (hold_data_dir(data_dir)) {
    case DataDirHold::kHeld:
      break;
    case DataDirHold::kBusy:
      return data_dir.string() + " is in use by another running copy";
    case DataDirHold::kUnusable:
      return "cannot lock " + data_dir.string() + ": " + system_error_text(errno);
  }
  for (const auto* dir : {&data_dir, &cache_dir}) {
    if (auto reason = unwritable_reason(*dir)) {
      return dir->string() + " cannot be written (" + *reason + ")";
    }
  }

  // A cookie database the engine cannot open would sign the user out on every start, with
  // nothing said: it is moved aside once and a new one made.
  auto aside = set_aside_damaged_database(cookie_file);
  if (!aside) return aside.error();
  if (*aside) {
    std::fprintf(stderr, "%s was damaged: moved aside to %s, and a new one made\n",
                 cookie_file.c_str(), (*aside)->c_str());
    std::fflush(stderr);
  }
  // Made 0600 before the engine opens it (it would take the umask's 0644); the database's
  // journal files take the same bits from it.
  if (auto created = paths::create_private_file(cookie_file); !created) return created.error();
  return std::nullopt;
}

}  // namespace

base::Result<WebKitWebContext*> web_context(AppState& app) {
  if (app.web_context) return app.web_context.get();

  const std::string& identifier = app.manifest.identity.identifier;
  const auto data_dir = paths::data_dir(identifier);
  const auto cache_dir = paths::cache_dir(identifier);
  const auto cookie_file = data_dir / "cookies.sqlite";
  // Before the engine has a process that could inherit the environment before it.
  export_auto_proxy(app.network_proxy, cache_dir / "proxy.pac");

  // A second copy on the same home must not write into the first one's databases, and a
  // directory that cannot be written would lose every write without a word: either way the
  // window gets website data of its own in memory, gone when it ends, and says so once.
  const auto in_memory = why_in_memory(data_dir, cache_dir, cookie_file);
  // One that can be read but not written still holds the saved sign-in: the session starts
  // from a private copy of it, so the user is not signed out.
  std::optional<std::filesystem::path> copy;
  std::error_code no_entries;
  if (in_memory && ::access(data_dir.c_str(), R_OK | X_OK) == 0 && unwritable_reason(data_dir) &&
      !std::filesystem::is_empty(data_dir, no_entries) && !no_entries) {
    if (auto made = private_copy_of(data_dir, identifier)) {
      copy = *made;
    } else {
      std::fprintf(stderr, "%s\n", made.error().c_str());
    }
  }
  if (in_memory) {
    std::fprintf(stderr, "%s: this window keeps its cookies and storage in memory only%s\n",
                 in_memory->c_str(),
                 copy ? (", starting from a private copy of the saved ones in " + copy->string() +
                         " (removed at exit)")
                            .c_str()
                      : "");
    std::fflush(stderr);
  }
  // The graphics driver's shader cache is a file it sizes with ftruncate and maps: on a full
  // disk, touching it kills the web process (SIGBUS) on every load and the window stays empty.
  // Its documented switch, in the environment every web process inherits, is set before the
  // context starts any of them.
  if (const auto why = cache_unusable_reason(cache_dir)) {
    g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
    std::fprintf(stderr, "%s: the web process runs without the graphics shader cache\n",
                 why->c_str());
    std::fflush(stderr);
  }
  const auto session_dir = copy ? *copy : data_dir;
  const auto session_cache = copy ? *copy / "cache" : cache_dir;
  auto manager = GRef<WebKitWebsiteDataManager>::adopt(
      in_memory && !copy ? webkit_website_data_manager_new_ephemeral()
                         : webkit_website_data_manager_new(
                               "base-data-directory", session_dir.c_str(), "base-cache-directory",
                               session_cache.c_str(), nullptr));
  auto context = GRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));

  // Cookies outlive the process (a login to the panel survives a restart).
  if (!in_memory || copy) {
    const auto cookies = copy ? *copy / "cookies.sqlite" : cookie_file;
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  register_app_scheme(context.get(), app.manifest.assets);
  install_page_extension(app, context.get());
  guard_downloads(context.get());
  enable_spell_checking(context.get());
  // Before the test switches, whose loopback proxy stands in for the network's.
  apply_network_proxy(context.get(), manager.get(), app.network_proxy);
  if (auto hooked = test_hooks::apply_to_context(context.get(), manager.get()); !hooked) {
    return base::fail(hooked.error());
  }

  app.web_context = std::move(context);
  return app.web_context.get();
}

}  // namespace platform
