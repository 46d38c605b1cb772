/*
 * Answers the commands that the layer itself offers to pages. run_core_command looks the name up
 * in one table and runs its function, which reads its arguments, acts on the application or the
 * calling window, and answers through the call's responder. The helpers that return an optional or
 * a pointer have already rejected the call when they come back empty, so a command then just
 * returns.
 */
#include "platform/core_commands.h"

#include <array>
#include <map>
#include <optional>
#include <string>

#include "platform/paths.h"

namespace platform {

namespace {

// A value of a command's arguments, or the text to reject with; worded like the program's own
// argument errors.
template <typename T>
std::optional<T> argument(Invocation& call, const char* key) {
  // Rejects the call and yields an empty optional in one step, so a caller that gets nothing must
  // not answer again.
  auto fail_with = [&](const std::string& reason) {
    call.responder.reject("invalid args `" + std::string(key) + "` for command `" + call.command +
                          "`: " + reason);
    return std::nullopt;
  };
  const auto* args = std::get_if<nlohmann::json>(&call.payload);
  if (!args) {
    return fail_with("command " + call.command + " expected a value for key " + key +
                     " but the IPC call used a bytes payload");
  }
  // JSON that is not an object, such as an array or null, is treated as lacking the key.
  auto it = args->is_object() ? args->find(key) : args->end();
  if (!args->is_object() || it == args->end()) {
    return fail_with("command " + call.command + " missing required key " + key);
  }
  // The type asked for picks the check at compile time; a type other than these two gets the JSON
  // value as it is.
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->template get<std::string>();
    return fail_with("expected a string");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    // The JSON parser stores 5 as unsigned, but -1 as signed and 5.0 as floating point, so the
    // last two are refused.
    if (it->is_number_unsigned()) return it->template get<std::uint64_t>();
    return fail_with("expected a non-negative integer");
  } else {
    return *it;
  }
}

// Event names: letters, digits and "-", "/", ":", "_".
bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  // g_ascii_isalnum ignores the locale, so the bytes of a non-ASCII letter are refused.
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

// The window comes from the caller's label, not from an argument, so the window commands act on
// the window the call came from. Null means the call has been rejected.
const WindowEntry* caller_window(App::Impl& app, Invocation& call) {
  const WindowEntry* entry = app.windows.find(call.caller.window_label);
  if (!entry) call.responder.reject("window not found");
  return entry;
}

// The text goes out as a JSON string, quoted and escaped: Demo is sent as "Demo" with its quotes.
void answer_string(Invocation& call, const std::string& text) {
  call.responder.resolve(json_text(text));
}

// Serves both listen and unlisten, which take the same three arguments. They are read one at a
// time, with a return after each failure, so that the first problem is the one reported.
void event_listen(App::Impl& app, Invocation& call, bool listen) {
  auto event = argument<std::string>(call, "event");
  if (!event) return;
  auto handler = argument<std::uint64_t>(call, "handler");
  if (!handler) return;
  auto document = argument<std::string>(call, "document");
  if (!document) return;
  if (!valid_event_name(*event)) {
    call.responder.reject("invalid event name " + *event);
    return;
  }
  if (listen) {
    // Label, document, event and handler together identify a listener, so unlisten has to be given
    // the same values to remove it.
    app.events.listen(call.caller.window_label, std::move(*document), std::move(*event), *handler);
    call.responder.resolve(json_text(*handler));
  } else {
    app.events.unlisten(call.caller.window_label, *document, *event, *handler);
    call.responder.resolve("null");
  }
}

// Every command the layer answers. A command outside its area's default set has to be granted
// by name; the layer's permission sets are made from this table alone.
constexpr std::array kCommands{
    CoreCommand{"core:app.name", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         answer_string(call, app.manifest.identity.product_name);
       }},
    CoreCommand{"core:app.version", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         answer_string(call, app.manifest.identity.version_text);
       }},
    CoreCommand{"core:app.identifier", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         answer_string(call, app.manifest.identity.identifier);
       }},
    CoreCommand{"core:event.listen", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) { event_listen(app, call, true); }},
    CoreCommand{"core:event.unlisten", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) { event_listen(app, call, false); }},
    CoreCommand{"core:event.emit", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         // Success here also proves that the payload is a JSON object, which the std::get and find
         // below rely on.
         auto event = argument<std::string>(call, "event");
         if (!event) return;
         if (!valid_event_name(*event)) {
           call.responder.reject("invalid event name " + *event);
           return;
         }
         // Moved out, not copied: a payload may be large.
         auto& args = std::get<nlohmann::json>(call.payload);
         auto found = args.find("payload");
         // A call without a payload emits JSON null.
         nlohmann::json payload = found == args.end() ? nlohmann::json() : std::move(*found);
         if (auto emitted = app.handle.emit(*event, payload); !emitted) {
           call.responder.reject(emitted.error());
           return;
         }
         call.responder.resolve("null");
       }},
    CoreCommand{"core:path.resolve_directory", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         auto directory = argument<std::string>(call, "directory");
         if (!directory) return;
         // Built once, on first use. These keys are the only directory names a page can ask for;
         // other text is rejected and never becomes part of a path.
         static const std::map<std::string, paths::UserDir, std::less<>> kinds = {
             {"data", paths::UserDir::Data},
             {"config", paths::UserDir::Config},
             {"cache", paths::UserDir::Cache}};
         auto kind = kinds.find(*directory);
         if (kind == kinds.end()) {
           call.responder.reject("unknown directory " + *directory);
           return;
         }
         answer_string(call, paths::app_dir(kind->second, app.manifest.identity.identifier));
       }},
    CoreCommand{"core:window.title", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         if (auto* entry = caller_window(app, call)) {
           const char* title = gtk_window_get_title(entry->window.get());
           // GTK returns null for a window without a title, and a std::string must not be built
           // from null.
           answer_string(call, title ? title : "");
         }
       }},
    CoreCommand{"core:window.inner_size", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         if (auto* entry = caller_window(app, call)) {
           int width = 0, height = 0;
           gtk_window_get_size(entry->window.get(), &width, &height);
           // GTK measures windows in logical pixels, while the answer is in device pixels: 800 by
           // 600 at scale 2 is answered as 1600 by 1200.
           const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(entry->window.get()));
           call.responder.resolve(
               json_text({{"width", width * scale}, {"height", height * scale}}));
         }
       }},
    CoreCommand{"core:window.scale_factor", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         if (auto* entry = caller_window(app, call)) {
           // GTK gives an int; as a double, scale 2 is written as 2.0.
           call.responder.resolve(
               json_text(double(gtk_widget_get_scale_factor(GTK_WIDGET(entry->window.get())))));
         }
       }},
    CoreCommand{"core:window.is_maximized", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         if (auto* entry = caller_window(app, call)) {
           // gboolean is an int, so without the conversion the page would get 1 or 0 instead of
           // true or false.
           call.responder.resolve(json_text(bool(gtk_window_is_maximized(entry->window.get()))));
         }
       }},
    CoreCommand{"core:window.internal_toggle_maximize", CoreCommand::kDefaultSet,
       [](App::Impl& app, Invocation& call) {
         if (auto* entry = caller_window(app, call)) {
           GtkWindow* window = entry->window.get();
           // A window of fixed size is left as it is, and the call still resolves.
           if (gtk_window_get_resizable(window)) {
             if (gtk_window_is_maximized(window)) {
               gtk_window_unmaximize(window);
             } else {
               gtk_window_maximize(window);
             }
           }
           call.responder.resolve("null");
         }
       }},
    CoreCommand{"core:window.set_title", CoreCommand::kByName,
       [](App::Impl& app, Invocation& call) {
         // The argument is checked before the window, so a bad value is reported even if the
         // window is gone.
         auto title = argument<std::string>(call, "value");
         if (!title) return;
         if (auto* entry = caller_window(app, call)) {
           gtk_window_set_title(entry->window.get(), title->c_str());
           call.responder.resolve("null");
         }
       }},
    CoreCommand{"core:window.close", CoreCommand::kByName,
       [](App::Impl& app, Invocation& call) {
         if (auto* entry = caller_window(app, call)) {
           // Answered first: closing takes the calling page with it.
           GRef<GtkWindow> window = entry->window;
           call.responder.resolve("null");
           // Works like the window's own close button: GTK raises a delete event, which a handler
           // can still stop. The local copy is used because entry points into the registry and is
           // no longer valid once the window has been removed from it.
           gtk_window_close(window.get());
         }
       }},
      // Developer tools are never enabled in this layer, so there is nothing to toggle.
    CoreCommand{"core:webview.internal_toggle_devtools", CoreCommand::kDefaultSet,
       [](App::Impl&, Invocation& call) { call.responder.resolve("null"); }},
};

}  // namespace

// The table is a constant with static lifetime, so the span never dangles.
std::span<const CoreCommand> core_command_table() { return kCommands; }

// Tests the prefix alone: "core:nothing" passes here, yet run_core_command returns false for it.
bool is_core_command(std::string_view command) { return command.starts_with("core:"); }

// True means that the name was found and its function ran, even if that function rejected the
// call. On false nothing has been answered, so the answer is left to the caller. Whether the page
// has been granted the command is not looked at here and has to be settled before.
bool run_core_command(App::Impl& app, Invocation& invocation) {
  for (const CoreCommand& command : kCommands) {
    if (command.name == invocation.command) {
      command.run(app, invocation);
      return true;
    }
  }
  return false;
}

}  // namespace platform
