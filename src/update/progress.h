// The payload of "orvel://update-progress".
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace update {

// -1 when no total was announced; otherwise received/total in percent, halves rounded away
// from zero, at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// {"received":..,"total":..,"percent":..}, keys in that order.
nlohmann::ordered_json progress_payload(std::uint64_t received, std::uint64_t total);

}  // namespace update
