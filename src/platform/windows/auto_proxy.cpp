#include "platform/windows/auto_proxy.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "base/result.h"
#include "platform/gobject_ptr.h"
#include "platform/process/own_environment.h"
#include "platform/testing/test_hooks.h"

namespace platform {

namespace {

// Long enough for a school's server over a slow link; the window waits this long at most.
constexpr guint kFetchTimeoutSeconds = 8;

bool trusted_for_tests(GTlsCertificate* peer) {
  const char* file = test_hooks::tls_certificate_file();
  if (!file) return false;
  auto trusted = GRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file, nullptr));
  return trusted && g_tls_certificate_is_same(trusted.get(), peer);
}

// The proxy file, fetched directly (it tells which proxy to take, so no proxy carries it).
base::Result<std::string> fetch(const std::string& url) {
  auto session = GRef<SoupSession>::adopt(soup_session_new_with_options(
      "proxy-resolver", nullptr, "timeout", kFetchTimeoutSeconds, nullptr));
  auto message = GRef<SoupMessage>::adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (!message) return base::fail("not a web address");
  g_signal_connect(message.get(), "accept-certificate",
                   G_CALLBACK(+[](SoupMessage*, GTlsCertificate* peer, GTlsCertificateFlags,
                                  gpointer) -> gboolean { return trusted_for_tests(peer); }),
                   nullptr);
  GErrorPtr error;
  GUniquePtr<GBytes> body(
      soup_session_send_and_read(session.get(), message.get(), nullptr, GErrorOut(error)));
  if (!body) return base::fail(error->message);
  const guint status = soup_message_get_status(message.get());
  if (status != SOUP_STATUS_OK) return base::fail("the server answered " + std::to_string(status));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
  return std::string(data ? data : "", size);
}

base::Result<void> store(const std::filesystem::path& file, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  GErrorPtr error;
  // Written whole or not at all: the resolver never reads half a file.
  if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                           GErrorOut(error))) {
    return base::fail(error->message);
  }
  return {};
}

void use_resolver_setting(const std::string& setting) {
  // libproxy even where the desktop's own resolver would be chosen: the administrator's word
  // counts over the desktop's setting. It reads "pac+<address>" and "wpad://" from these.
  set_own_environment("GIO_USE_PROXY_RESOLVER", "libproxy");
  set_own_environment("http_proxy", setting);
  set_own_environment("https_proxy", setting);
}

}  // namespace

void export_auto_proxy(const NetworkProxy& proxy, const std::filesystem::path& pac_file) {
  if (proxy.mode != NetworkProxy::Mode::kAuto) return;
  if (!proxy.pac.empty()) {
    auto fetched = fetch(proxy.pac);
    auto stored = fetched ? store(pac_file, *fetched) : base::Result<void>(base::fail(""));
    if (fetched && stored) {
      GUniquePtr<char> file_uri(g_filename_to_uri(pac_file.c_str(), nullptr, nullptr));
      use_resolver_setting(std::string("pac+") + file_uri.get());
      std::fprintf(stderr,
                   "network: proxies from the proxy file %s, as the administrator's policy says\n",
                   proxy.pac.c_str());
      std::fflush(stderr);
      return;
    }
    std::fprintf(stderr,
                 "network: cannot fetch the proxy file %s (%s); the network's WPAD instead\n",
                 proxy.pac.c_str(), fetched ? stored.error().c_str() : fetched.error().c_str());
  } else {
    std::fprintf(stderr,
                 "network: proxies from the network's WPAD, as the administrator's policy says\n");
  }
  std::fflush(stderr);
  use_resolver_setting("wpad://");
}

}  // namespace platform
