/*
 * Turns the program's proxy setting into WebKit's and keeps what was set as data on the web
 * context, so that it can be set again or named later. A manual proxy is both given to the engine
 * and recorded; recording also works by itself, for a proxy the engine learnt of in another way.
 * Setting it again and naming it read only these records, so they depend on the recording having
 * come first.
 */
#include "platform/windows/proxy_settings.h"

#include <glib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/gobject_ptr.h"
#include "url/url.h"

namespace platform {

namespace {

// The first key holds a std::string, the second a NetworkProxy; the casts that read them back rely
// on these types.
constexpr char kProxyKey[] = "platform-proxy";
constexpr char kSettingKey[] = "platform-proxy-setting";

// The bypass array borrows its strings from `proxy` and ends with a null pointer, by which the
// engine finds its end.
void set_custom(WebKitWebsiteDataManager* manager, const NetworkProxy& proxy) {
  std::vector<const char*> bypass;
  for (const std::string& host : proxy.bypass) bypass.push_back(host.c_str());
  bypass.push_back(nullptr);
  GUniquePtr<WebKitNetworkProxySettings> settings(
      webkit_network_proxy_settings_new(proxy.server.c_str(), bypass.data()));
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings.get());
}

}  // namespace

void apply_network_proxy(WebKitWebContext* context, WebKitWebsiteDataManager* manager,
                         const NetworkProxy& proxy) {
  switch (proxy.mode) {
    case NetworkProxy::Mode::kSystem:
    case NetworkProxy::Mode::kAuto:  // the engine's default, told through the environment
      // Nothing is recorded here, so this call gives no proxy to name.
      return;
    case NetworkProxy::Mode::kDirect:
      webkit_website_data_manager_set_network_proxy_settings(
          manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
      std::fprintf(stderr, "network: no proxy, as the administrator's policy says\n");
      break;
    case NetworkProxy::Mode::kManual: {
      set_custom(manager, proxy);
      note_proxy(context, proxy.server, proxy.bypass);
      std::fprintf(stderr, "network: proxy %s, as the administrator's policy says\n",
                   proxy.server.c_str());
      break;
    }
  }
  std::fflush(stderr);
}

// An address that does not parse leaves the context's records as they were.
void note_proxy(WebKitWebContext* context, const std::string& proxy_uri,
                const std::vector<std::string>& bypass) {
  auto parsed = url::parse(proxy_uri);
  if (!parsed) return;
  attach_owned<NetworkProxy>(context, kSettingKey,
                             NetworkProxy{NetworkProxy::Mode::kManual, proxy_uri, bypass, ""});
  std::string named = parsed->host_with_port();
  if (named == parsed->hostname()) named += parsed->protocol() == "https:" ? ":443" : ":80";
  attach_owned<std::string>(context, kProxyKey, std::move(named));
}

void renew_network_proxy(WebKitWebContext* context) {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  const auto* setting =
      static_cast<const NetworkProxy*>(g_object_get_data(G_OBJECT(context), kSettingKey));
  // The full setting is needed here, as the "host:port" text has lost the scheme and the bypass
  // list. Without a record the engine is put in its default mode.
  if (setting) {
    set_custom(manager, *setting);
  } else {
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
  }
}

std::optional<std::string> proxy_for(WebKitWebContext* context) {
  const auto* noted =
      static_cast<const std::string*>(g_object_get_data(G_OBJECT(context), kProxyKey));
  // Returns a copy, so the caller's text does not depend on the context's record staying in place.
  if (noted) return *noted;
  return std::nullopt;
}

}  // namespace platform
