// The command table: the one native entry point for the program's six commands. It matches the
// name, decodes the arguments by key, runs the handler and answers the page exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app/app_handle.h"
#include "platform/channel/invoke.h"
#include "update/download_state.h"

namespace bridge {

// The handlers behind the six commands, each taking its decoded arguments.
struct Handlers {
  std::function<bool()> tts_available;
  std::function<base::Result<void>(std::string_view text, const std::optional<std::string>& lang,
                                   float rate)>
      tts_speak;
  std::function<void()> tts_stop;
  std::function<base::Result<std::string>(update::DownloadState&, std::string_view filename,
                                          std::uint64_t total)>
      update_begin;
  std::function<base::Result<std::uint64_t>(const platform::AppHandle&, update::DownloadState&,
                                            std::string_view data)>
      update_chunk;
  std::function<base::Result<std::string>(const platform::AppHandle&, update::DownloadState&,
                                          const std::optional<std::string>& signature)>
      update_install;
  // When set, tts_available goes here instead of tts_available: it answers through `done`,
  // possibly later (the first answer waits for a probe that runs off the UI thread).
  std::function<void(std::function<void(bool)> done)> tts_available_later;
  // When set, tts_speak goes here instead of tts_speak, with its decoded arguments: it answers
  // through `done`, possibly later, with what tts_speak would answer.
  std::function<void(std::string text, std::optional<std::string> lang, float rate,
                     std::function<void(base::Result<void>)> done)>
      tts_speak_later;
  // When set, orvel_update_chunk goes here instead of update_chunk: it answers through `done`,
  // later, with what update_chunk would answer.
  std::function<void(const platform::AppHandle&, update::DownloadState&, std::string data,
                     std::function<void(base::Result<std::uint64_t>)> done)>
      update_chunk_later;
  // When set, orvel_update_begin and orvel_update_install run through this, after the chunks
  // sent before them.
  std::function<void(update::DownloadState&, std::function<void()> run)> after_chunks;
};

// The six command names, in the table's order. The access policy makes the program's
// permissions from these, so a command and its permission cannot drift apart.
std::span<const std::string_view> command_names();

// The program's handlers: native speech and the update service.
const Handlers& program_handlers();

// The application's invoke handler: dispatch_to(invocation, program_handlers()).
bool dispatch(platform::Invocation& invocation);

// Returns false, without answering, when the name is none of the six (byte for byte); the layer
// then answers "Command <name> not found". Otherwise answers the invocation and returns true.
bool dispatch_to(platform::Invocation& invocation, const Handlers& handlers);

}  // namespace bridge
