#include "speech/speech.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <glib.h>

#include <mutex>

#include "platform/gobject_ptr.h"
#include "platform/process/process.h"
#include "platform/ui_thread.h"
#include "update/serial_worker.h"

namespace speech {
namespace {

constexpr std::size_t spoken_length = 400;  // characters (Unicode scalar values)

// The first `count` characters of UTF-8 `text`.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    // Skip the lead byte and its continuation bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// True when `text` is empty or holds only Unicode White_Space characters.
bool blank(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t at = 0;
  while (at < length) {
    UChar32 character = 0;
    U8_NEXT(bytes, at, length, character);
    if (character < 0 || !u_isUWhiteSpace(character)) return false;
  }
  return true;
}

// Why a program could not be started, naming it: "<program> is not installed" when it is not
// on PATH, else "cannot start <program>: <system error text>". A NUL in an argument keeps its
// own text, which says what is wrong with the data.
std::string start_failure(const std::string& program, const std::string& error) {
  if (error == platform::system_error_text(ENOENT)) return program + " is not installed";
  if (error.ends_with(")")) return "cannot start " + program + ": " + error;
  return error;
}

std::string seconds_text(std::chrono::milliseconds bound) {
  const auto tenths = bound.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

constexpr platform::SpawnOptions child_options{.discard_output = true, .own_process_group = true};

}  // namespace

// What the children's ends tell, written on the layer's waiting thread, hence atomic.
struct Speech::State {
  // Set when a waited cancel hits its bound; cleared when a cancel ends by itself. While set,
  // no call waits for a cancel.
  std::atomic<bool> hung{false};
  // Cancels started and not yet ended. While the service hangs one of them is enough to learn
  // that it is back, so no more are started meanwhile.
  std::atomic<int> cancels_running{0};
  // Whether the line about a failing client has been written: once per run, not per speech.
  std::atomic<bool> failure_told{false};
  std::function<void(const std::string&)> log;

  // Main thread only.
  std::optional<std::optional<std::string>> backend;  // outer: asked yet
  std::string no_backend;                             // why, when there is none
  std::optional<platform::Child> speaking;
  std::chrono::steady_clock::time_point speaking_since;

  // How a spd-say ended. `cancel`: a cancel that ends by itself says the service answers again.
  void ended(bool cancel, const platform::ExitStatus& status) {
    if (!status.exited) return;  // killed: by a bound or by the next speech, says nothing
    if (cancel) hung = false;
    if (status.code == 0 || failure_told.exchange(true)) return;
    const std::string line = std::string("spd-say (") + (cancel ? "cancel" : "speaking") +
                             ") ended with exit status " + std::to_string(status.code) +
                             ": speech is likely not heard (said once per run)";
    if (log) {
      log(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
  }
};

Speech::Speech(SpeechOptions options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
  state_->log = options_.log;
}

Speech::~Speech() { end_speech(std::chrono::milliseconds::zero()); }

std::optional<std::string> Speech::backend() {
  if (state_->backend) return *state_->backend;
  std::optional<std::string> found;
  auto probe = platform::spawn_watched({"which", "spd-say"}, child_options,
                                       {.kill_after = options_.probe_bound, .on_exit = {}});
  if (!probe) {
    state_->no_backend = start_failure("which", probe.error());
  } else if (const auto ended = probe->wait_for(options_.probe_bound); !ended || ended->timed_out) {
    state_->no_backend =
        "which spd-say did not answer within " + seconds_text(options_.probe_bound);
  } else if (!ended->exited) {
    state_->no_backend = "which spd-say was killed by signal " + std::to_string(ended->code);
  } else if (ended->code == 1) {  // which's answer for a name it did not find
    state_->no_backend = "spd-say is not installed";
  } else if (ended->code != 0) {
    state_->no_backend = "which spd-say ended with exit status " + std::to_string(ended->code);
  } else {
    found = "spd-say";
  }
  state_->backend = found;
  return found;
}

void Speech::end_speech(std::chrono::milliseconds grace) {
  State& state = *state_;
  if (!state.speaking) return;
  // A client that answers hands its text over and ends within the grace; ending it before
  // that would lose a text the page asked for. One still running after it is stuck.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      state.speaking_since + grace - std::chrono::steady_clock::now());
  if (left.count() <= 0 || !state.speaking->wait_for(left)) state.speaking->end();
  state.speaking.reset();
}

void Speech::cancel(const std::string& client) {
  State& state = *state_;
  const bool hung = state.hung.load();
  if (hung && state.cancels_running.load() > 0) return;

  // A cancel still running at its bound is killed, whether or not anyone still waits for it.
  ++state.cancels_running;
  auto child =
      platform::spawn_watched({client, "-C"}, child_options,
                              {.kill_after = options_.cancel_bound,
                               .on_exit = [state = state_](const platform::ExitStatus& status) {
                                 state->ended(true, status);
                                 --state->cancels_running;
                               }});
  if (!child) {
    // The outcome does not matter: a failed cancel must not keep the new text from being said.
    --state.cancels_running;
    return;
  }
  if (hung) return;  // not waited for: it only tells whether the service has come back
  // Killed at its bound by the time the wait gave up counts as hung too.
  const auto ended = child->wait_for(options_.cancel_bound);
  if (!ended || ended->timed_out) state.hung = true;
}

base::Result<void> Speech::speak(std::string_view text, const std::optional<std::string>& lang,
                                 float rate) {
  const std::optional<std::string> client = backend();
  if (!client) return base::fail("no tts backend: " + state_->no_backend);

  const std::string_view spoken = first_characters(text, spoken_length);
  if (blank(spoken)) return {};

  // At most one speaking process: the new text replaces the old one, as a cancel would. While
  // the service hangs, the old one is ended at once: the call must not wait.
  end_speech(state_->hung ? std::chrono::milliseconds::zero() : options_.speak_grace);
  cancel(*client);

  std::vector<std::string> argv{*client, "-r", std::to_string(speech_rate(rate))};
  if (lang) {
    argv.push_back("-l");
    argv.push_back(language_code(*lang));
  }
  argv.push_back("--");  // a text that begins with "-" is still text
  argv.emplace_back(spoken);
  auto child =
      platform::spawn_watched(argv, child_options,
                              {.kill_after = options_.speak_bound,
                               .on_exit = [state = state_](const platform::ExitStatus& status) {
                                 state->ended(false, status);
                               }});
  if (!child) return base::fail(start_failure(*client, child.error()));
  state_->speaking = *child;
  state_->speaking_since = std::chrono::steady_clock::now();
  return {};
}

void Speech::stop() {
  const std::optional<std::string> client = backend();
  if (!client) return;
  end_speech(std::chrono::milliseconds::zero());
  cancel(*client);
}

namespace {

struct SpeechThread {
  update::SerialWorker worker;
  Speech speech;  // the worker's alone

  std::mutex lock;                // guards the two below
  std::optional<bool> available;  // the probe's answer, once it has come
  std::string no_backend;         // the refusal of a speech when it found none
  std::atomic<bool> start_failure_told{false};
};

// Never freed: at the program's end its thread may be inside a bounded wait, and the layer's
// reaper ends the children then.
SpeechThread& speech_thread() {
  static auto* instance = new SpeechThread;
  return *instance;
}

// On the worker: the probe, whose answer the UI thread then reads without waiting.
bool probe(SpeechThread& thread) {
  const bool found = thread.speech.available();
  std::lock_guard hold(thread.lock);
  if (!thread.available) {
    thread.available = found;
    // The refusal a speech would get, as Speech itself words it.
    if (!found) thread.no_backend = thread.speech.speak("x", std::nullopt, 1.0f).error();
  }
  return found;
}

}  // namespace

void tts_available_later(std::function<void(bool)> done) {
  SpeechThread& thread = speech_thread();
  {
    std::lock_guard hold(thread.lock);
    if (thread.available) {
      done(*thread.available);
      return;
    }
  }
  thread.worker.post([&thread, done = std::move(done)]() mutable {
    const bool found = probe(thread);
    platform::on_ui_thread([done = std::move(done), found] { done(found); });
  });
}

void tts_speak_later(std::string text, std::optional<std::string> lang, float rate,
                     std::function<void(base::Result<void>)> done) {
  SpeechThread& thread = speech_thread();
  std::optional<bool> known;
  {
    std::lock_guard hold(thread.lock);
    known = thread.available;
    if (known && !*known) {
      done(base::fail(thread.no_backend));
      return;
    }
  }
  if (known) {
    // The speaking is the thread's; the page does not wait for it. A NUL, which no argument
    // can carry, is refused at once (the thread still cancels what is said, as a speech does).
    const bool nul = text.find('\0') != std::string::npos ||
                     (lang && language_code(*lang).find('\0') != std::string::npos);
    done(nul ? base::Result<void>(base::fail("nul byte found in provided data"))
             : base::Result<void>());
  }
  thread.worker.post([&thread, text = std::move(text), lang = std::move(lang), rate,
                      done = known ? nullptr : std::move(done)]() mutable {
    const bool found = probe(thread);
    if (done) {
      // The first call, which waited for the probe: the answer it would have had.
      platform::on_ui_thread([done = std::move(done), found, &thread] {
        if (found) {
          done({});
        } else {
          std::lock_guard hold(thread.lock);
          done(base::fail(thread.no_backend));
        }
      });
    }
    if (!found) return;
    auto spoken = thread.speech.speak(text, lang, rate);
    if (!spoken && !thread.start_failure_told.exchange(true)) {
      std::fprintf(stderr, "speech not started: %s (said once per run)\n", spoken.error().c_str());
      std::fflush(stderr);
    }
  });
}

void tts_stop() {
  SpeechThread& thread = speech_thread();
  thread.worker.post([&thread] { thread.speech.stop(); });
}

int speech_rate(float rate) {
  if (std::isnan(rate)) rate = 1.0f;
  const float clamped = std::clamp(rate, 0.1f, 2.0f);
  const float scaled = std::round((clamped - 1.0f) * 100.0f);  // halves away from zero
  return std::clamp(static_cast<std::int32_t>(scaled), -100, 100);
}

std::string language_code(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

}  // namespace speech
