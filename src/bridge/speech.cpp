#include "bridge/speech.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/process.h"

namespace bridge {
namespace {

constexpr std::size_t spoken_length = 400;  // characters (Unicode scalar values)

// The kept answer of tts_available. Only the main thread touches it, so it needs no lock.
struct Availability {
  bool asked = false;
  bool available = false;
};
Availability availability;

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

// A hung speech service (a cancel that ran into its bound) must cost the window one bound, not
// one per call. Set when a waited cancel hits its bound; cleared when any cancel ends by
// itself. Cleared on the reaper's thread, hence atomic.
std::atomic<bool> service_hung{false};
// Cancels started and not yet ended. While the service hangs one of them is enough to learn
// that it is back, so no more are started meanwhile.
std::atomic<int> cancels_running{0};

void cancel(const std::string& backend) {
  const bool hung = service_hung.load();
  if (hung && cancels_running.load() > 0) return;

  // A cancel still running at its bound is killed, whether or not anyone still waits for it.
  ++cancels_running;
  auto child = platform::spawn_watched(
      {backend, "-C"}, {},
      {.kill_after = cancel_bound, .on_exit = [](const platform::ExitStatus& status) {
         if (!status.timed_out) service_hung = false;
         --cancels_running;
       }});
  if (!child) {
    // The outcome does not matter: a failed cancel must not keep the new text from being said.
    --cancels_running;
    return;
  }
  if (hung) return;  // not waited for: it only tells whether the service has come back
  // Killed at its bound by the time the wait gave up counts as hung too.
  const auto ended = child->wait_for(cancel_bound);
  if (!ended || ended->timed_out) service_hung = true;
}

}  // namespace

std::optional<std::string> tts_backend() {
  auto probe = platform::run({"which", "spd-say"}, {.discard_output = true});
  if (probe && probe->exited && probe->code == 0) return "spd-say";
  return std::nullopt;
}

bool tts_available() {
  if (!availability.asked) {
    availability.available = tts_backend().has_value();
    availability.asked = true;
  }
  return availability.available;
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

platform::Result<void> tts_speak(std::string_view text, const std::optional<std::string>& lang,
                                 float rate) {
  const std::optional<std::string> backend = tts_backend();
  if (!backend) return platform::fail("no tts backend");

  const std::string_view spoken = first_characters(text, spoken_length);
  if (blank(spoken)) return {};

  cancel(*backend);

  std::vector<std::string> argv{*backend, "-r", std::to_string(speech_rate(rate))};
  if (lang) {
    argv.push_back("-l");
    argv.push_back(language_code(*lang));
  }
  argv.push_back("--");  // a text that begins with "-" is still text
  argv.emplace_back(spoken);
  return platform::spawn_detached(argv, {.discard_output = true});
}

void tts_stop() {
  if (const std::optional<std::string> backend = tts_backend()) cancel(*backend);
}

}  // namespace bridge
