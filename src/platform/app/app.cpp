#include "platform/app/app.h"

#include <glib-unix.h>
#include <signal.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app/accessible_name.h"
#include "platform/channel/events.h"
#include "platform/core/app_state.h"
#include "platform/gobject_signal.h"
#include "platform/windows/window_icon.h"

namespace platform {

namespace {

// Ends the loop from the main context with `status`, whichever thread asked.
struct ExitRequest {
  GRef<GApplication> application;
  std::shared_ptr<std::atomic<int>> status_target;
  int status;
};

gboolean deliver_exit(gpointer data) {
  auto* request = static_cast<ExitRequest*>(data);
  request->status_target->store(request->status);
  g_application_quit(request->application.get());
  return G_SOURCE_REMOVE;
}

AppHandle make_handle(AppState& impl) {
  std::weak_ptr<AppState*> self = impl.self;
  auto emit = [self](std::string_view event,
                     const nlohmann::ordered_json& payload) -> base::Result<void> {
    auto app = self.lock();
    if (!app || !*app) return base::fail("the application has ended");
    return emit_to_pages(**app, event, payload);
  };
  GRef<GApplication> application = GRef<GApplication>::ref(G_APPLICATION(impl.gtk_app.get()));
  auto exit = [application, status_target = impl.exit_status](int status) {
    // Adding an idle source to the default context is safe from any thread; the callback then
    // runs on the main thread, inside the loop.
    g_idle_add_full(G_PRIORITY_DEFAULT, &deliver_exit,
                    handed_to_glib(std::make_unique<ExitRequest>(
                        ExitRequest{application, status_target, status})),
                    &destroy_handed<ExitRequest>);
  };
  return AppHandle(std::move(emit), std::move(exit));
}

// How long a signalled end waits for the windows to close before it ends the loop itself.
constexpr guint kCloseAllowanceSeconds = 5;

// Ending the session (SIGTERM from a logout, SIGHUP from a closed terminal, SIGINT from ^C)
// closes the windows as the user's close does, so the engine's data is written and bounded
// children are ended by the normal exit, and the exit status says which signal asked:
// 128 + its number, as shells report a death by that signal. A window that will not close,
// or the same request again, ends the loop at once.
struct SignalledEnd {
  AppState* app;
  int signal;
  guint* allowance;  // the timer that ends the loop if the windows stay; 0 when none
};

gboolean quit_now(gpointer data) {
  const auto& request = *static_cast<const SignalledEnd*>(data);
  *request.allowance = 0;
  g_application_quit(G_APPLICATION(request.app->gtk_app.get()));
  return G_SOURCE_REMOVE;
}

gboolean end_on_signal(gpointer data) {
  const auto& request = *static_cast<const SignalledEnd*>(data);
  AppState& app = *request.app;
  const bool again = app.ending_by_signal;
  app.ending_by_signal = true;
  app.exit_status->store(128 + request.signal);
  const std::vector<std::string> labels = app.windows.labels();
  if (again || labels.empty()) {
    g_application_quit(G_APPLICATION(app.gtk_app.get()));
    return G_SOURCE_CONTINUE;
  }
  std::fprintf(stderr, "ending on signal %d (%s)\n", request.signal, strsignal(request.signal));
  std::fflush(stderr);
  for (const std::string& label : labels) {
    if (const WindowEntry* entry = app.windows.find(label)) gtk_window_close(entry->window.get());
  }
  *request.allowance = g_timeout_add_seconds(kCloseAllowanceSeconds, &quit_now, data);
  return G_SOURCE_CONTINUE;
}

// The signal sources live as long as run(): removed, with their data, when it returns.
class SignalSources {
 public:
  explicit SignalSources(AppState& app) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      requests_[i] = {&app, kSignals[i], &allowance_};
      ids_[i] = g_unix_signal_add(kSignals[i], &end_on_signal, &requests_[i]);
    }
  }
  ~SignalSources() {
    for (const guint id : ids_) {
      if (id != 0) g_source_remove(id);
    }
    if (allowance_ != 0) g_source_remove(allowance_);
  }
  SignalSources(const SignalSources&) = delete;
  SignalSources& operator=(const SignalSources&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
  std::array<SignalledEnd, 3> requests_{};
  std::array<guint, 3> ids_{};
  guint allowance_ = 0;
};

}  // namespace

App::App(std::unique_ptr<Impl> impl) : AppCore(std::move(impl)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return impl_->handle; }
const Manifest& App::manifest() const { return impl_->manifest; }

int App::run() {
  Impl& impl = *impl_;
  connect<void(GApplication*)>(impl.gtk_app.get(), "activate", [this, &impl](GApplication*) {
    // The hook runs once per process, even if the application were activated again.
    if (std::exchange(impl.setup_ran, true) || !impl.setup) return;
    if (base::Result<void> result = impl.setup(*this); !result) {
      std::fprintf(stderr, "failed to set up application: %s\n", result.error().c_str());
      std::fflush(stderr);
      std::abort();
    }
  });
  const SignalSources signals(impl);
  g_application_run(G_APPLICATION(impl.gtk_app.get()), 0, nullptr);
  return impl.exit_status->load();
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::read_ahead(ReadAhead* read_ahead) {
  read_ahead_ = read_ahead;
  return *this;
}

Builder& Builder::network_proxy(NetworkProxy proxy) {
  network_proxy_ = std::move(proxy);
  return *this;
}

base::Result<App> Builder::build(Manifest manifest) {
  // The desktop ties a window to its launcher by the program name GTK hands it: the Wayland app
  // id comes from the program name, the X11 WM_CLASS from the program name and class. Both are
  // the identifier, which the desktop entry is named after and its StartupWMClass repeats.
  g_set_prgname(manifest.identity.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return base::fail(std::string("failed to initialize GTK: cannot open display") +
                      (display && *display ? std::string(" ") + display : std::string()));
  }
  // A display named by GTK's --display option is this process's alone; the engine's web
  // processes open the one their environment names, so they are told of it there.
  if (GdkDisplay* display = gdk_display_get_default(); display && !g_getenv("DISPLAY")) {
    const char* name = gdk_display_get_name(display);
    if (name && std::strchr(name, ':')) g_setenv("DISPLAY", name, TRUE);
  }
  // GDK's own class would be the name with its first letter raised; set after gtk_init, which
  // derives it, so the class stays the identifier as written.
  gdk_set_program_class(manifest.identity.identifier.c_str());
  name_accessible_application();

  auto impl = std::make_unique<AppState>();
  impl->manifest = std::move(manifest);
  impl->handler = std::move(handler_);
  impl->setup = std::move(setup_);
  impl->read_ahead = read_ahead_;
  impl->network_proxy = std::move(network_proxy_);
  // No application id: GTK's single-instance logic stays off and every launch is its own
  // process with its own window.
  impl->gtk_app =
      GRef<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
  impl->handle = make_handle(*impl);
  set_default_window_icon(impl->manifest.icon);
  return App(std::move(impl));
}

}  // namespace platform
