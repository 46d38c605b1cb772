// The page side's scripts, each a .js file of this folder embedded at build time.
#pragma once

#include <jsc/jsc.h>

#include <cstdint>
#include <span>

#include "ownership/gobject_ptr.h"

namespace page::embedded {
extern const std::span<const std::uint8_t> interface_js;
extern const std::span<const std::uint8_t> input_watch_js;
extern const std::span<const std::uint8_t> dialog_calls_js;
extern const std::span<const std::uint8_t> touch_pointers_js;
extern const std::span<const std::uint8_t> pen_pointers_js;
extern const std::span<const std::uint8_t> page_touch_support_js;
extern const std::span<const std::uint8_t> frame_fullscreen_js;
extern const std::span<const std::uint8_t> frame_downloads_js;
extern const std::span<const std::uint8_t> top_navigations_js;
}  // namespace page::embedded

namespace page {

// The value of `script` run in `context`; `uri` names it in the engine's messages.
inline ownership::GRef<JSCValue> run_script(JSCContext* context,
                                            std::span<const std::uint8_t> script, const char* uri) {
  return ownership::GRef<JSCValue>::adopt(
      jsc_context_evaluate_with_source_uri(context, reinterpret_cast<const char*>(script.data()),
                                           static_cast<gssize>(script.size()), uri, 1));
}

}  // namespace page
