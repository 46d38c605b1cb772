#include "bridge/command_table.h"

#include <array>

#include "bridge/arguments.h"

namespace bridge {
namespace {

using nlohmann::json;
using platform::Invocation;
using platform::json_text;
using platform::Result;

// A handler's success value as JSON text, or the message to reject with.
using Answer = Result<std::string>;

std::string null_text() { return "null"; }

Result<update::DownloadState*> download_state(const Invocation& invocation) {
  auto* state = invocation.app.state<update::DownloadState>();
  if (!state) return platform::fail("download state is not registered");
  return state;
}

Answer tts_available(Invocation&, const Handlers& handlers) {
  return std::string(handlers.tts_available() ? "true" : "false");
}

Answer tts_speak(Invocation& invocation, const Handlers& handlers) {
  Arguments arguments(invocation.command, invocation.payload);
  auto text = arguments.required_string("text");
  if (!text) return platform::fail(text.error());
  auto lang = arguments.optional_string("lang");
  if (!lang) return platform::fail(lang.error());
  auto rate = arguments.number_or("rate", 1.0f);
  if (!rate) return platform::fail(rate.error());
  auto spoken = handlers.tts_speak(*text, *lang, *rate);
  if (!spoken) return platform::fail(spoken.error());
  return null_text();
}

Answer tts_stop(Invocation&, const Handlers& handlers) {
  handlers.tts_stop();
  return null_text();
}

Answer update_begin(Invocation& invocation, const Handlers& handlers) {
  auto state = download_state(invocation);
  if (!state) return platform::fail(state.error());
  Arguments arguments(invocation.command, invocation.payload);
  auto filename = arguments.required_string("filename");
  if (!filename) return platform::fail(filename.error());
  auto total = arguments.unsigned_or("total", 0);
  if (!total) return platform::fail(total.error());
  auto path = handlers.update_begin(**state, *filename, *total);
  if (!path) return platform::fail(path.error());
  return json_text(*path);
}

Answer update_chunk(Invocation& invocation, const Handlers& handlers) {
  auto state = download_state(invocation);
  if (!state) return platform::fail(state.error());
  Arguments arguments(invocation.command, invocation.payload);
  // Moved out of the payload: a piece is megabytes of base64.
  auto data = arguments.required_string("data");
  if (!data) return platform::fail(data.error());
  auto received = handlers.update_chunk(invocation.app, **state, *data);
  if (!received) return platform::fail(received.error());
  return std::to_string(*received);
}

Answer update_install(Invocation& invocation, const Handlers& handlers) {
  auto state = download_state(invocation);
  if (!state) return platform::fail(state.error());
  // The command takes any payload, raw bytes included. Its one key, the installer's signature,
  // matters only to a build with an update key; anything but a string counts as none, which
  // such a build refuses as a bad signature.
  std::optional<std::string> signature;
  Arguments arguments(invocation.command, invocation.payload);
  if (!arguments.is_bytes()) {
    if (auto given = arguments.optional_string("signature")) signature = std::move(*given);
  }
  auto path = handlers.update_install(invocation.app, **state, signature);
  if (!path) return platform::fail(path.error());
  return json_text(*path);
}

struct Command {
  std::string_view name;
  Answer (*run)(Invocation&, const Handlers&);
};

constexpr std::array<Command, 6> commands{{
    {"tts_available", tts_available},
    {"tts_speak", tts_speak},
    {"tts_stop", tts_stop},
    {"orvel_update_begin", update_begin},
    {"orvel_update_chunk", update_chunk},
    {"orvel_update_install", update_install},
}};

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

  Answer answer = command->run(invocation, handlers);
  if (answer) {
    invocation.responder.resolve(std::move(*answer));
  } else {
    invocation.responder.reject(answer.error());
  }
  return true;
}

}  // namespace bridge
