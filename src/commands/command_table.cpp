#include "commands/command_table.h"

#include <array>
#include <memory>

#include "base/try.h"
#include "platform/channel/arguments.h"

namespace commands {
namespace {

using base::Result;
using nlohmann::json;
using platform::Arguments;
using platform::Invocation;
using platform::json_text;

// A handler's success value as JSON text, or the message to reject with.
using Answer = Result<std::string>;

std::string null_text() { return "null"; }

Result<update::DownloadState*> download_state(const Invocation& invocation) {
  auto* state = invocation.app.state<update::DownloadState>();
  if (!state) return base::fail("download state is not registered");
  return state;
}

Answer tts_stop(Invocation&, const Handlers& handlers) {
  handlers.tts_stop();
  return null_text();
}

Answer update_begin(Invocation& invocation, const Handlers& handlers) {
  update::DownloadState* state = TRY(download_state(invocation));
  Arguments arguments(invocation.command, invocation.payload);
  const std::string filename = TRY(arguments.required_string("filename"));
  const std::uint64_t total = TRY(arguments.unsigned_or("total", 0));
  return json_text(TRY(handlers.update_begin(*state, filename, total)));
}

Answer update_install(Invocation& invocation, const Handlers& handlers) {
  update::DownloadState* state = TRY(download_state(invocation));
  // The command takes any payload, raw bytes included. Its one key, the installer's signature,
  // matters only to a build with an update key; anything but a string counts as none, which
  // such a build refuses as a bad signature.
  std::optional<std::string> signature;
  Arguments arguments(invocation.command, invocation.payload);
  if (!arguments.is_bytes()) {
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

// tts_available: the first answer waits for the probe, off the UI thread.
void tts_available(Invocation& invocation, const Handlers& handlers) {
  handlers.tts_available([responder = invocation.responder](bool available) mutable {
    responder.resolve(available ? "true" : "false");
  });
}

// tts_speak: the arguments are decoded here; the speech answers once the probe has.
void tts_speak(Invocation& invocation, const Handlers& handlers) {
  Arguments arguments(invocation.command, invocation.payload);
  auto text = arguments.required_string("text");
  if (!text) return invocation.responder.reject(text.error());
  auto lang = arguments.optional_string("lang");
  if (!lang) return invocation.responder.reject(lang.error());
  auto rate = arguments.number_or("rate", 1.0f);
  if (!rate) return invocation.responder.reject(rate.error());
  handlers.tts_speak(std::move(*text), std::move(*lang), *rate,
                     [responder = invocation.responder](base::Result<void> spoken) mutable {
                       if (spoken) {
                         responder.resolve(null_text());
                       } else {
                         responder.reject(spoken.error());
                       }
                     });
}

// orvel_update_chunk: the piece is decoded and written off the UI thread; the answer follows.
void update_chunk(Invocation& invocation, const Handlers& handlers) {
  auto state = download_state(invocation);
  if (!state) return invocation.responder.reject(state.error());
  Arguments arguments(invocation.command, invocation.payload);
  // Moved out of the payload: a piece is megabytes of base64.
  auto data = arguments.required_string("data");
  if (!data) return invocation.responder.reject(data.error());
  handlers.update_chunk(
      invocation.app, **state, std::move(*data),
      [responder = invocation.responder](base::Result<std::uint64_t> received) mutable {
        if (received) {
          responder.resolve(std::to_string(*received));
        } else {
          responder.reject(received.error());
        }
      });
}

// How a row answers: each runs the command and answers the invocation exactly once.
using Run = void (*)(Invocation&, const Handlers&);

// At once, on the UI thread, before dispatch returns.
template <Answer (*run)(Invocation&, const Handlers&)>
void at_once(Invocation& invocation, const Handlers& handlers) {
  answer(invocation.responder, run(invocation, handlers));
}

// The same, once the chunks handed over before the call have been answered: the command then
// sees every earlier piece written, and answers after it.
template <Answer (*run)(Invocation&, const Handlers&)>
void after_chunks(Invocation& invocation, const Handlers& handlers) {
  auto state = download_state(invocation);
  if (!state) return answer(invocation.responder, run(invocation, handlers));
  // The responder is shared, not moved: the caller's copy stays one that has answered.
  auto waiting = std::make_shared<Invocation>(
      Invocation{invocation.command, std::move(invocation.payload), invocation.responder,
                 invocation.caller, invocation.app});
  handlers.after_chunks(
      **state, [waiting, &handlers] { answer(waiting->responder, run(*waiting, handlers)); });
}

// Later: the command's handler answers through the invocation's responder itself.
template <void (*run)(Invocation&, const Handlers&)>
void later(Invocation& invocation, const Handlers& handlers) {
  run(invocation, handlers);
}

struct Command {
  std::string_view name;
  Run run;
};

constexpr auto commands = std::to_array<Command>({
    {"tts_available", later<tts_available>},
    {"tts_speak", later<tts_speak>},
    {"tts_stop", at_once<tts_stop>},
    {"orvel_update_begin", after_chunks<update_begin>},
    {"orvel_update_chunk", later<update_chunk>},
    {"orvel_update_install", after_chunks<update_install>},
});

constexpr auto names = [] {
  std::array<std::string_view, commands.size()> out{};
  for (std::size_t i = 0; i < commands.size(); ++i) out[i] = commands[i].name;
  return out;
}();

}  // namespace

std::span<const std::string_view> command_names() { return names; }

bool dispatch_to(Invocation& invocation, const Handlers& handlers) {
  for (const Command& command : commands) {
    if (command.name == invocation.command) {
      command.run(invocation, handlers);
      return true;
    }
  }
  return false;
}

}  // namespace commands
