// Internal to the layer: the arguments of one call as the page side sends them
// (src/page/call_body.h), turned back into a Payload.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/core/invoke.h"

namespace platform {

enum class BodyKind {
  Json,    // the body is JSON text
  Bytes,   // the body is the raw bytes themselves
  Framed,  // JSON with its large top-level strings carried after it as raw UTF-8
};

// Arrays and objects inside one another at most this deep; deeper arguments are refused.
inline constexpr std::size_t kMaxArgumentDepth = 512;

// The kind named in the call ("json", "bytes", "framed").
std::optional<BodyKind> body_kind(std::string_view name);

// Framed layout: <segments> H "\n" <decimal length of H>, where H is the JSON text
// {"args": {...}, "raw": [[key, byte length], ...]} (JSON text holds no raw line break) and the
// segments are the raw strings in the order of "raw", back to back from the start of the body,
// filling exactly the bytes before H. Each raw string becomes the value of its key in "args"; it
// must be valid UTF-8 and its key must not be in "args".
base::Result<Payload> decode_body(BodyKind kind, std::string body);

}  // namespace platform
