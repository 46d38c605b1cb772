// The command table: the one native entry point for the program's commands. It matches the name,
// decodes the arguments by key, runs the handler and answers the page exactly once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "platform/core/app_handle.h"
#include "platform/core/invoke.h"
#include "update/download_state.h"

namespace commands {

// A command's name as a template argument, so that a handler's type names its command.
template <std::size_t N>
struct CommandName {
  char text[N];
  constexpr CommandName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// The handler of the command `Name`. It has no empty state: a `Handlers` made without it does
// not compile, and the error names the command ("Handler<...{"tts_speak"}, ...>").
template <CommandName Name, typename Signature>
class Handler {
 public:
  template <typename F>
  requires std::is_constructible_v<std::function<Signature>, F> Handler(F&& function)
      : function_(std::forward<F>(function)) {}
  Handler() {
    static_assert(sizeof(Signature*) == 0,
                  "a command of the table has no handler: its name is in this Handler's type");
  }

  template <typename... Args>
  decltype(auto) operator()(Args&&... args) const {
    return function_(std::forward<Args>(args)...);
  }

 private:
  std::function<Signature> function_;
};

// The handlers behind the commands, each taking its decoded arguments. Every member must be
// given.
struct Handlers {
  // The speech commands answer through `done`, possibly later: the first answer waits for a
  // probe that runs off the UI thread.
  Handler<"tts_available", void(std::function<void(bool)> done)> tts_available;
  Handler<"tts_speak", void(std::string text, std::optional<std::string> lang, float rate,
                            std::function<void(base::Result<void>)> done)>
      tts_speak;
  Handler<"tts_stop", void()> tts_stop;
  Handler<"orvel_update_begin",
          base::Result<std::string>(update::DownloadState&, std::string_view filename,
                                    std::uint64_t total)>
      update_begin;
  // Answers through `done`, later, with the count received.
  Handler<"orvel_update_chunk",
          void(const platform::AppHandle&, update::DownloadState&, std::string data,
               std::function<void(base::Result<std::uint64_t>)> done)>
      update_chunk;
  Handler<"orvel_update_install",
          base::Result<std::string>(const platform::AppHandle&, update::DownloadState&,
                                    const std::optional<std::string>& signature)>
      update_install;
  // Runs `run` once the chunks handed over before it have been answered; the commands whose row
  // says so go this way.
  Handler<"after_chunks", void(update::DownloadState&, std::function<void()> run)> after_chunks;
};

// The command names, in the table's order. The access policy makes the program's permissions
// from these, so a command and its permission cannot drift apart.
std::span<const std::string_view> command_names();

// The program's handlers: native speech and the update service.
const Handlers& program_handlers();

// The application's invoke handler: dispatch_to(invocation, program_handlers()).
bool dispatch(platform::Invocation& invocation);

// Returns false, without answering, when the name is none of the table's (byte for byte); the
// layer then answers "Command <name> not found". Otherwise answers the invocation, as its row
// says (at once, after earlier chunks, or later), and returns true.
bool dispatch_to(platform::Invocation& invocation, const Handlers& handlers);

}  // namespace commands
