// Internal to the layer: the system's store of trusted certificate authorities, as the TLS
// backend reads it. The engine reads it once per run; these let a window see that the
// administrator has added a certificate authority since.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gobject_ptr.h"

namespace platform {

// The bundle of trusted authorities (Debian's /etc/ssl/certs/ca-certificates.crt).
std::string trust_store_file();

// True when the store as it is now vouches for `certificate` (with the chain it carries) as
// the server certificate of `host`.
bool trusted_now(GTlsCertificate* certificate, const std::string& host);

// Calls `changed` (on the main loop, once per burst of writes) whenever the store's file is
// written, replaced or made; stops when destroyed.
class TrustStoreWatch {
 public:
  explicit TrustStoreWatch(std::function<void()> changed);
  TrustStoreWatch(const TrustStoreWatch&) = delete;
  TrustStoreWatch& operator=(const TrustStoreWatch&) = delete;
  ~TrustStoreWatch();

 private:
  static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data);
  static gboolean on_settled(gpointer data);

  std::function<void()> changed_;
  GRef<GFileMonitor> monitor_;
  guint settle_ = 0;
};

std::unique_ptr<TrustStoreWatch> watch_trust_store(std::function<void()> changed);

}  // namespace platform
