/*
 * Binds the command table to the speech and update functions, choosing the deferred route wherever
 * there is one.
 */
#include "bridge/command_table.h"
#include "bridge/speech.h"
#include "update/commands.h"

namespace bridge {

const Handlers& program_handlers() {
  // Built once, on the first call, and kept until exit, which the deferred runs in dispatch_to
  // rely on.
  static const Handlers handlers{
      .tts_available = {},  // answered through tts_available_later
      .tts_speak = {},      // answered through tts_speak_later
      .tts_stop = tts_stop,
      .update_begin = update::begin,
      .update_chunk = update::chunk,
      .update_install = update::install,
      .tts_available_later = tts_available_later,
      .tts_speak_later = tts_speak_later,
      .update_chunk_later = update::chunk_later,
      .after_chunks = update::after_chunks,
  };
  return handlers;
}

bool dispatch(platform::Invocation& invocation) {
  return dispatch_to(invocation, program_handlers());
}

}  // namespace bridge
