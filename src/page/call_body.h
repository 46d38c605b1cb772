// The arguments of one call, written as the program reads them (platform/channel/ipc_body.h): JSON
// text, the raw bytes of an ArrayBuffer or typed array, or JSON with its large top-level strings
// after it as raw UTF-8 ("framed").
#pragma once

#include <jsc/jsc.h>

#include <string>

#include "base/result.h"

namespace page {

struct CallBody {
  const char* kind;  // "json", "bytes" or "framed"
  std::string bytes;
};

// `rest` and `raw` are null, or the two halves split() of interface.js made of an object: the
// object without its large strings, and {0: key, 1: value, ...} of those. Written by the engine's
// own JSON writer and typed-array accessors, which nothing a page replaces takes part in. A
// value JSON cannot hold (a BigInt, a cycle) fails with the engine's message.
base::Result<CallBody> encode_call_body(JSCValue* args, JSCValue* rest, JSCValue* raw);

// `bytes` as a GVariant byte array ("ay") that owns them, without a copy.
GVariant* bytes_variant(std::string bytes);

}  // namespace page
