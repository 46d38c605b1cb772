/*
 * Checks a server certificate against the bundle of authorities on disk, and reports when that
 * bundle changes. Both halves take the path from trust_store_file(), so a path given by the test
 * hook redirects them together. A watch turns file events into a timer that each event restarts,
 * and its expiry runs the callback.
 */
#include "platform/windows/trust_store.h"

#include "platform/testing/test_hooks.h"

namespace platform {

std::string trust_store_file() {
  if (const char* file = test_hooks::trust_store_file()) return file;
  return "/etc/ssl/certs/ca-certificates.crt";
}

bool trusted_now(GTlsCertificate* certificate, const std::string& host) {
  GErrorPtr error;
  // Opened anew on each call, so the answer follows the file's present content; a bundle that
  // cannot be loaded counts as not trusted.
  auto database = GRef<GTlsDatabase>::adopt(
      g_tls_file_database_new(trust_store_file().c_str(), GErrorOut(error)));
  if (!database) return false;
  auto identity = GRef<GSocketConnectable>::adopt(g_network_address_new(host.c_str(), 443));
  const GTlsCertificateFlags flags = g_tls_database_verify_chain(
      database.get(), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(),
      nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, GErrorOut(error));
  return !error && flags == 0;
}

TrustStoreWatch::TrustStoreWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  auto file = GRef<GFile>::adopt(g_file_new_for_path(trust_store_file().c_str()));
  // Watching the file by name also sees it replaced by a rename, as the tools that rebuild
  // the bundle do.
  monitor_ = GRef<GFileMonitor>::adopt(
      g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  if (monitor_) {
    g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&TrustStoreWatch::on_changed), this);
  }
}

TrustStoreWatch::~TrustStoreWatch() {
  if (monitor_) {
    g_signal_handlers_disconnect_by_data(monitor_.get(), this);
    g_file_monitor_cancel(monitor_.get());
  }
  if (settle_ != 0) g_source_remove(settle_);
}

void TrustStoreWatch::on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
  auto* self = static_cast<TrustStoreWatch*>(data);
  // A rebuild writes in many pieces: once it has been quiet for a moment, it is done.
  if (self->settle_ != 0) g_source_remove(self->settle_);
  // Each event starts the 500 ms again: writes at 0, 200 and 400 ms give one call at about 900 ms.
  self->settle_ = g_timeout_add(500, &TrustStoreWatch::on_settled, self);
}

gboolean TrustStoreWatch::on_settled(gpointer data) {
  auto* self = static_cast<TrustStoreWatch*>(data);
  // Cleared before the callback, since this source ends on return and its id must not be removed
  // again.
  self->settle_ = 0;
  self->changed_();
  return G_SOURCE_REMOVE;
}

std::unique_ptr<TrustStoreWatch> watch_trust_store(std::function<void()> changed) {
  return std::make_unique<TrustStoreWatch>(std::move(changed));
}

}  // namespace platform
