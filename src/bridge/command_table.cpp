/*
 * Turns an invocation into a handler call and one answer. dispatch_to finds the command in a fixed
 * table, then takes a deferred route if the matching handler is set, and otherwise runs the
 * table's function at once. Those functions decode the payload, call the handler and return JSON
 * text or an error, which answer() passes to the responder. Deferred routes keep a responder of
 * their own, because they may answer after dispatch_to has returned.
 */
#include "bridge/command_table.h"

#include <array>
#include <memory>

#include "base/try.h"
#include "platform/channel/arguments.h"

namespace bridge {
namespace {

using base::Result;
using nlohmann::json;
using platform::Arguments;
using platform::Invocation;
using platform::json_text;

// A handler's success value as JSON text, or the message to reject with.
using Answer = Result<std::string>;

// The JSON answer of commands that succeed with nothing to report.
std::string null_text() { return "null"; }

// The pointer is borrowed from the application's state; a missing registration becomes an error
// here, so callers never see null.
Result<update::DownloadState*> download_state(const Invocation& invocation) {
  auto* state = invocation.app.state<update::DownloadState>();
  if (!state) return base::fail("download state is not registered");
  return state;
}

Answer tts_available(Invocation&, const Handlers& handlers) {
  return std::string(handlers.tts_available() ? "true" : "false");
}

// Each TRY returns at the first failure, so a bad argument is reported before anything is spoken,
// and the order of the lines decides which error the page sees.
Answer tts_speak(Invocation& invocation, const Handlers& handlers) {
  Arguments arguments(invocation.command, invocation.payload);
  const std::string text = TRY(arguments.required_string("text"));
  const std::optional<std::string> lang = TRY(arguments.optional_string("lang"));
  const float rate = TRY(arguments.number_or("rate", 1.0f));
  TRY(handlers.tts_speak(text, lang, rate));
  return null_text();
}

Answer tts_stop(Invocation&, const Handlers& handlers) {
  handlers.tts_stop();
  return null_text();
}

// The state is looked up before the arguments are decoded, so a missing state is the error
// reported even when the payload is bad too.
Answer update_begin(Invocation& invocation, const Handlers& handlers) {
  update::DownloadState* state = TRY(download_state(invocation));
  Arguments arguments(invocation.command, invocation.payload);
  const std::string filename = TRY(arguments.required_string("filename"));
  const std::uint64_t total = TRY(arguments.unsigned_or("total", 0));
  return json_text(TRY(handlers.update_begin(*state, filename, total)));
}

Answer update_chunk(Invocation& invocation, const Handlers& handlers) {
  update::DownloadState* state = TRY(download_state(invocation));
  Arguments arguments(invocation.command, invocation.payload);
  // Moved out of the payload: a piece is megabytes of base64.
  const std::string data = TRY(arguments.required_string("data"));
  // A decimal number is already valid JSON, so it needs no json_text.
  return std::to_string(TRY(handlers.update_chunk(invocation.app, *state, data)));
}

Answer update_install(Invocation& invocation, const Handlers& handlers) {
  update::DownloadState* state = TRY(download_state(invocation));
  // The command takes any payload, raw bytes included. Its one key, the installer's signature,
  // matters only to a build with an update key; anything but a string counts as none, which
  // such a build refuses as a bad signature.
  std::optional<std::string> signature;
  Arguments arguments(invocation.command, invocation.payload);
  if (!arguments.is_bytes()) {
    // No TRY here, unlike the other commands: a failed decode leaves `signature` empty instead of
    // rejecting the call.
    if (auto given = arguments.optional_string("signature")) signature = std::move(*given);
  }
  return json_text(TRY(handlers.update_install(invocation.app, *state, signature)));
}

void answer(platform::Responder& responder, Answer answer) {
  if (answer) {
    responder.resolve(std::move(*answer));
  } else {
    responder.reject(answer.error());
  }
}

// orvel_update_chunk with its writing off the UI thread; the same checks in the same order.
void update_chunk_later(Invocation& invocation, const Handlers& handlers) {
  auto state = download_state(invocation);
  // This function returns void, so TRY cannot be used; each failure rejects through the responder
  // and ends the call.
  if (!state) return invocation.responder.reject(state.error());
  Arguments arguments(invocation.command, invocation.payload);
  // Moved out of the payload: a piece is megabytes of base64.
  auto data = arguments.required_string("data");
  if (!data) return invocation.responder.reject(data.error());
  // The callback captures a copy of the responder and not the invocation, which is only a
  // reference and may be gone when the writing ends.
  handlers.update_chunk_later(
      invocation.app, **state, std::move(*data),
      [responder = invocation.responder](base::Result<std::uint64_t> received) mutable {
        if (received) {
          responder.resolve(std::to_string(*received));
        } else {
          responder.reject(received.error());
        }
      });
}

struct Command {
  std::string_view name;
  Answer (*run)(Invocation&, const Handlers&);
};

// dispatch_to compares against these names again to choose deferred routes. Renaming one here
// alone would send it to its direct function, whose handler may be empty when only the deferred
// one is set.
constexpr std::array<Command, 6> commands{{
    {"tts_available", tts_available},
    {"tts_speak", tts_speak},
    {"tts_stop", tts_stop},
    {"orvel_update_begin", update_begin},
    {"orvel_update_chunk", update_chunk},
    {"orvel_update_install", update_install},
}};

// Built at compile time with static storage, so the span from command_names stays valid for the
// whole run.
constexpr auto names = [] {
  std::array<std::string_view, commands.size()> out{};
  for (std::size_t i = 0; i < commands.size(); ++i) out[i] = commands[i].name;
  return out;
}();

}  // namespace

std::span<const std::string_view> command_names() { return names; }

bool dispatch_to(Invocation& invocation, const Handlers& handlers) {
  const Command* command = nullptr;
  for (const Command& entry : commands) {
    if (entry.name == invocation.command) command = &entry;
  }
  if (!command) return false;

  // Checked before the table's function runs, so `tts_available` itself may be left empty when
  // this handler is set.
  if (command->name == "tts_available" && handlers.tts_available_later) {
    handlers.tts_available_later([responder = invocation.responder](bool available) mutable {
      responder.resolve(available ? "true" : "false");
    });
    return true;
  }
  if (command->name == "tts_speak" && handlers.tts_speak_later) {
    Arguments arguments(invocation.command, invocation.payload);
    auto text = arguments.required_string("text");
    // A rejection is still an answer, so the comma expression returns true; false would tell the
    // caller that the name is unknown.
    if (!text) return invocation.responder.reject(text.error()), true;
    auto lang = arguments.optional_string("lang");
    if (!lang) return invocation.responder.reject(lang.error()), true;
    auto rate = arguments.number_or("rate", 1.0f);
    if (!rate) return invocation.responder.reject(rate.error()), true;
    handlers.tts_speak_later(std::move(*text), std::move(*lang), *rate,
                             [responder = invocation.responder](base::Result<void> spoken) mutable {
                               if (spoken) {
                                 responder.resolve(null_text());
                               } else {
                                 responder.reject(spoken.error());
                               }
                             });
    return true;
  }
  if (command->name == "orvel_update_chunk" && handlers.update_chunk_later) {
    update_chunk_later(invocation, handlers);
    return true;
  }
  // If the state is missing, control falls through to the direct call below, which looks it up
  // again and rejects with the message.
  if ((command->name == "orvel_update_begin" || command->name == "orvel_update_install") &&
      handlers.after_chunks) {
    if (auto state = download_state(invocation)) {
      // The invocation is moved to the heap because the run may come after this function returns;
      // the caller's object is moved-from afterwards. std::function needs a copyable callable, and
      // the shared pointer gives it one whether or not Invocation can be copied.
      auto waiting = std::make_shared<Invocation>(std::move(invocation));
      // `handlers` is captured by reference and must outlive the wait; `command` points into the
      // static table.
      handlers.after_chunks(**state, [command, waiting, &handlers] {
        answer(waiting->responder, command->run(*waiting, handlers));
      });
      return true;
    }
  }
  answer(invocation.responder, command->run(invocation, handlers));
  return true;
}

}  // namespace bridge
