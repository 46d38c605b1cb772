/*
 * Answers the layer's own commands from one constant table that pairs a name and a grant with a
 * function. run_core_command looks the name up and calls the function, which decodes its
 * arguments, acts on the application state or the calling window, and settles the call through the
 * responder. The helpers rejected and caller_window send the rejection themselves, so a command
 * just returns when they report failure. The grant is not checked here: it is data for the
 * permission sets, and admission has to happen before the lookup.
 */
#include "platform/channel/core_commands.h"

#include <array>
#include <map>
#include <optional>
#include <string>

#include "platform/channel/arguments.h"
#include "platform/channel/events.h"
#include "platform/dirs/paths.h"

namespace platform {

namespace {

// True when decoding an argument failed, after rejecting the call with the decoder's text.
template <typename T>
bool rejected(Invocation& call, const base::Result<T>& decoded) {
  // The Result is only inspected, so after a false return the caller can still move the decoded
  // value out of it.
  if (decoded) return false;
  call.responder.reject(decoded.error());
  return true;
}

// Event names: letters, digits and "-", "/", ":", "_".
bool valid_event_name(const std::string& name) {
  // The loop below would accept an empty name, so it is refused here.
  if (name.empty()) return false;
  // The ASCII test does not depend on the locale, and bytes of a multi-byte UTF-8 character fail
  // it. "file/open:done-1" passes; "file.open" and "file open" do not.
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

const WindowEntry* caller_window(AppState& app, Invocation& call) {
  // The window is found by the label of the caller, not by an argument, so a page can reach only
  // its own window through these commands. On nullptr the call is already rejected and must not be
  // answered again.
  const WindowEntry* entry = app.windows.find(call.caller.window_label);
  if (!entry) call.responder.reject("window not found");
  return entry;
}

void answer_string(Invocation& call, const std::string& text) {
  // The responder is given JSON text, as the literal "null" elsewhere shows, so a plain string has
  // to be encoded first to gain its quotes and escapes.
  call.responder.resolve(json_text(text));
}

void event_listen(AppState& app, Invocation& call, bool listen) {
  // Listening and unlistening take the same three arguments and the same name check, and the flag
  // matters only at the end. All checks come before the hub is touched, so a rejected call changes
  // no registration.
  Arguments arguments(call.command, call.payload);
  auto event = arguments.required_string("event");
  if (rejected(call, event)) return;
  auto handler = arguments.required_unsigned("handler");
  if (rejected(call, handler)) return;
  auto document = arguments.required_string("document");
  if (rejected(call, document)) return;
  if (!valid_event_name(*event)) {
    call.responder.reject("invalid event name " + *event);
    return;
  }
  if (listen) {
    // The window label comes from the call while the document id comes from the page. The strings
    // are moved away here, so only the handler number may be used afterwards.
    app.events.listen(call.caller.window_label, std::move(*document), std::move(*event), *handler);
    call.responder.resolve(json_text(*handler));
  } else {
    // Window, document, event and handler must all match for a registration to go. When none does,
    // nothing changes and the page still gets null.
    app.events.unlisten(call.caller.window_label, *document, *event, *handler);
    call.responder.resolve("null");
  }
}

// Every command the layer answers. A command outside its area's default set has to be granted
// by name; the layer's permission sets are made from this table alone.
constexpr std::array kCommands{
    CoreCommand{"core:app.name", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  answer_string(call, app.manifest.identity.product_name);
                }},
    CoreCommand{"core:app.version", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  answer_string(call, app.manifest.identity.version_text);
                }},
    CoreCommand{"core:app.identifier", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  answer_string(call, app.manifest.identity.identifier);
                }},
    CoreCommand{"core:event.listen", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) { event_listen(app, call, true); }},
    CoreCommand{"core:event.unlisten", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) { event_listen(app, call, false); }},
    CoreCommand{"core:event.emit", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  Arguments arguments(call.command, call.payload);
                  auto event = arguments.required_string("event");
                  if (rejected(call, event)) return;
                  // The name is checked before either payload form is decoded, so a bad name is
                  // reported first.
                  if (!valid_event_name(*event)) {
                    call.responder.reject("invalid event name " + *event);
                    return;
                  }
                  // JSON text goes to the pages as it came, never through a tree, whose objects
                  // would sort its keys; only its validity is checked (without building it).
                  auto text = arguments.optional_string("payload_json");
                  if (rejected(call, text)) return;
                  // The outer test is for presence: an absent or null payload_json skips the check
                  // and falls through to "payload". An empty string is present, is not valid JSON,
                  // and is rejected.
                  if (*text && !nlohmann::json::accept(**text)) {
                    call.responder.reject("invalid JSON in payload_json");
                    return;
                  }
                  // With neither key sent, value_or_null gives JSON null, and the event goes out
                  // with the payload "null" instead of failing. If both are sent, payload_json
                  // wins and "payload" is not read.
                  if (!*text) {
                    // Moved out, not copied: a payload may be large.
                    auto payload = arguments.value_or_null("payload");
                    if (rejected(call, payload)) return;
                    *text = json_text(*payload);
                  }
                  if (auto emitted = emit_json_to_pages(app, *event, **text); !emitted) {
                    call.responder.reject(emitted.error());
                    return;
                  }
                  call.responder.resolve("null");
                }},
    CoreCommand{
        "core:path.resolve_directory", CoreCommand::kDefaultSet,
        [](AppState& app, Invocation& call) {
          // The decoder is a temporary that ends with this statement; the result owns its string,
          // so it stays valid.
          auto directory = Arguments(call.command, call.payload).required_string("directory");
          if (rejected(call, directory)) return;
          static const std::map<std::string, paths::UserDir, std::less<>> kinds = {
              {"data", paths::UserDir::Data},
              {"config", paths::UserDir::Config},
              {"cache", paths::UserDir::Cache}};
          // The match is exact and case-sensitive: "data" is found, "Data" is rejected as unknown.
          auto kind = kinds.find(*directory);
          if (kind == kinds.end()) {
            call.responder.reject("unknown directory " + *directory);
            return;
          }
          answer_string(call, paths::app_dir(kind->second, app.manifest.identity.identifier));
        }},
    CoreCommand{"core:window.title", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  if (auto* entry = caller_window(app, call)) {
                    // GTK returns null for a window whose title was never set; the page then gets
                    // an empty string.
                    const char* title = gtk_window_get_title(entry->window.get());
                    answer_string(call, title ? title : "");
                  }
                }},
    CoreCommand{"core:window.inner_size", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  if (auto* entry = caller_window(app, call)) {
                    int width = 0, height = 0;
                    // GTK reports the size in logical pixels, and the multiplication below turns
                    // it into device pixels: 800 by 600 at scale factor 2 is answered as 1600 by
                    // 1200.
                    gtk_window_get_size(entry->window.get(), &width, &height);
                    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(entry->window.get()));
                    call.responder.resolve(
                        json_text({{"width", width * scale}, {"height", height * scale}}));
                  }
                }},
    CoreCommand{"core:window.scale_factor", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  if (auto* entry = caller_window(app, call)) {
                    call.responder.resolve(json_text(
                        double(gtk_widget_get_scale_factor(GTK_WIDGET(entry->window.get())))));
                  }
                }},
    CoreCommand{"core:window.is_maximized", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  if (auto* entry = caller_window(app, call)) {
                    call.responder.resolve(
                        json_text(bool(gtk_window_is_maximized(entry->window.get()))));
                  }
                }},
    CoreCommand{"core:window.internal_toggle_maximize", CoreCommand::kDefaultSet,
                [](AppState& app, Invocation& call) {
                  if (auto* entry = caller_window(app, call)) {
                    GtkWindow* window = entry->window.get();
                    // A window that cannot be resized is left as it is, yet the call still
                    // succeeds with null.
                    if (gtk_window_get_resizable(window)) {
                      // Maximizing is a request to the window manager, so the new state may not
                      // have taken effect when the answer goes out.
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
                [](AppState& app, Invocation& call) {
                  // The argument is decoded before the window is looked up, so a missing or
                  // non-string value is what gets reported when both would fail.
                  auto title = Arguments(call.command, call.payload).required_string("value");
                  if (rejected(call, title)) return;
                  if (auto* entry = caller_window(app, call)) {
                    gtk_window_set_title(entry->window.get(), title->c_str());
                    call.responder.resolve("null");
                  }
                }},
    CoreCommand{"core:window.close", CoreCommand::kByName,
                [](AppState& app, Invocation& call) {
                  if (auto* entry = caller_window(app, call)) {
                    // Answered first: closing takes the calling page with it.
                    GRef<GtkWindow> window = entry->window;
                    call.responder.resolve("null");
                    // The local reference keeps the window object alive through this call, even if
                    // its entry in the application state goes away meanwhile.
                    gtk_window_close(window.get());
                  }
                }},
    // Developer tools are never enabled in this layer, so there is nothing to toggle.
    CoreCommand{"core:webview.internal_toggle_devtools", CoreCommand::kDefaultSet,
                [](AppState&, Invocation& call) { call.responder.resolve("null"); }},
};

}  // namespace

// The span views a constant with static storage, so it and the names in it stay valid for the
// whole run of the program.
std::span<const CoreCommand> core_command_table() { return kCommands; }

// Only the prefix is tested: "core:app.unknown" counts as a layer command although
// run_core_command finds no entry for it.
bool is_core_command(std::string_view command) { return command.starts_with("core:"); }

bool run_core_command(AppState& app, Invocation& invocation) {
  for (const CoreCommand& command : kCommands) {
    if (command.name == invocation.command) {
      command.run(app, invocation);
      return true;
    }
  }
  // Nothing has been answered at this point, so the caller still has to settle the invocation.
  return false;
}

}  // namespace platform
