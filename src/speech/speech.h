// Native speech through speech-dispatcher's command-line client: one child process to find
// the client (once per run), one to cancel what is being said, one to say a new text. Every
// child has a time bound and leads its own process group, which the bound ends whole, so a
// hung speech service costs a bounded number of processes and never freezes the window for long.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace speech {

struct SpeechOptions {
  // The longest the `which` probe may take. Past it the client counts as absent for the run:
  // a `which` stuck on an unreachable PATH entry must not freeze the window more than once.
  std::chrono::milliseconds probe_bound{2000};
  // The longest wait for a cancel, and the longest a cancel may run. Once one cancel has hit
  // it, the service counts as hung: later calls wait for no cancel until one ends by itself.
  std::chrono::milliseconds cancel_bound{2000};
  // The longest a speak process may run. Without "-w" the client returns once the service has
  // the text, so only a hung service reaches it.
  std::chrono::milliseconds speak_bound{10000};
  // How long a speech process may take to hand its text over before the next speech ends it.
  std::chrono::milliseconds speak_grace{1000};
  // Where the once-per-run line about a failing client goes; standard error when empty. Called
  // on the layer's waiting thread.
  std::function<void(const std::string&)> log;
};

// The speech commands' state: the kept probe answer, the one speaking process, and whether
// the service hangs. One thread only, except what its children's ends report.
class Speech {
 public:
  explicit Speech(SpeechOptions options = {});
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  // "spd-say" when `which` found it. Asked at the first call and kept for the life of this
  // object, so a later installation or removal changes nothing until restart.
  std::optional<std::string> backend();
  bool available() { return backend().has_value(); }

  // Ends the previous speech (its process, given up to speak_grace from its start to end by
  // itself, and, through a cancel, what the service says), then starts speaking the first 400
  // characters of `text`. Fails with "no tts backend: <why>" or with what kept the speech
  // process from starting.
  base::Result<void> speak(std::string_view text, const std::optional<std::string>& lang,
                           float rate);

  // Ends the speech process and cancels all speech when the client is present.
  void stop();

  struct State;

 private:
  // Ends the speech process once `grace` has passed since its start, unless it ended by then.
  void end_speech(std::chrono::milliseconds grace);
  void cancel(const std::string& client);

  SpeechOptions options_;
  std::shared_ptr<State> state_;  // shared with the children's exit callbacks
};

// The command table's handlers. The process's one Speech lives on a thread of its own, which
// runs the probe, the cancels and every bound, one call after the other: the UI thread never
// waits for a child. Once the probe has answered (the first call waits for it, off the UI
// thread), tts_available and tts_speak answer at once: a speech is refused then when the
// probe found no client, and otherwise left to that thread; a client that then fails to start
// is said once on stderr. tts_stop answers at once.
void tts_available_later(std::function<void(bool)> done);
void tts_speak_later(std::string text, std::optional<std::string> lang, float rate,
                     std::function<void(base::Result<void>)> done);
void tts_stop();

// The speech client's "-r" value for a page rate: 1.0 is 0, 2.0 and above 100, 0.1 and below -90.
int speech_rate(float rate);

// The language code of a page language tag: what lies before its first "-" or "_".
std::string language_code(std::string_view lang);

}  // namespace speech
