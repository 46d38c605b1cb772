/*
 * Ties the command table to the speech and update services that do its work.
 */
#include "commands/command_table.h"
#include "speech/speech.h"
#include "update/commands.h"

namespace commands {

const Handlers& program_handlers() {
  // Static, because calls waiting in after_chunks keep a reference to it after dispatch returns.
  static const Handlers handlers{
      .tts_available = speech::tts_available_later,
      .tts_speak = speech::tts_speak_later,
      .tts_stop = speech::tts_stop,
      .update_begin = update::begin,
      .update_chunk = update::chunk_later,
      .update_install = update::install,
      .after_chunks = update::after_chunks,
  };
  return handlers;
}

bool dispatch(platform::Invocation& invocation) {
  return dispatch_to(invocation, program_handlers());
}

}  // namespace commands
