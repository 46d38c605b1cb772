// Native speech through speech-dispatcher's command-line client: one child process to find
// the client, one to cancel what is being said, one to say a new text.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace bridge {

// The speech client's name when `which` finds it on PATH.
std::optional<std::string> tts_backend();

// Whether the speech client is present, as the first call in this process found it.
// Main thread only.
bool tts_available();

// Cancels earlier speech, then starts speaking the first 400 characters of `text`.
// Fails with "no tts backend" or with the reason the speech process could not start.
platform::Result<void> tts_speak(std::string_view text, const std::optional<std::string>& lang,
                                 float rate);

// Cancels all speech when the client is present.
void tts_stop();

// The longest wait for a cancel, and the longest a cancel may run: a hung client must not
// freeze the window for good. Once one cancel has hit it, later calls do not wait until a
// cancel ends by itself again.
inline constexpr std::chrono::milliseconds cancel_bound{2000};

// The speech client's "-r" value for a page rate: 1.0 is 0, 2.0 and above 100, 0.1 and below -90.
int speech_rate(float rate);

// The language code of a page language tag: what lies before its first "-" or "_".
std::string language_code(std::string_view lang);

}  // namespace bridge
