#include "platform/events.h"

namespace platform {

// Pages register listeners through the invoke channel; until it carries them there is nobody
// to deliver to.
Result<void> emit_to_pages(App::Impl&, std::string_view, const nlohmann::json&) {
  return fail("no listeners");
}

}  // namespace platform
