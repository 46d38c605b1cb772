/*
 * Turns byte counts into the JSON body of a progress report, with the percentage derived from the
 * same two counts.
 */
#include "update/progress.h"

#include <algorithm>
#include <cmath>

namespace update {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  // Capping before the cast bounds the result: 300 of 200 bytes gives 150, returned as 100.
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

nlohmann::ordered_json progress_payload(std::uint64_t received, std::uint64_t total) {
  nlohmann::ordered_json payload;
  payload["received"] = received;
  payload["total"] = total;
  payload["percent"] = progress_percent(received, total);
  return payload;
}

}  // namespace update
