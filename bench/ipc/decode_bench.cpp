// How long the native side takes to turn one update chunk's request body into a payload: the
// JSON text {"data": "<4 MiB base64>"} through nlohmann::json::parse (the baseline), against the
// framed body the page interface sends for large strings. Prints both and their ratio.
//
//   decode_bench [MiB per chunk, default 4] [rounds, default 40]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/channel/ipc_body.h"

namespace {

using Clock = std::chrono::steady_clock;

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <typename F>
double time_ms(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 40;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string data(mib * 1024 * 1024, 'A');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = alphabet[(i * 7919) % 64];

  const std::string json_body = "{\"data\":\"" + data + "\"}";
  const std::string header =
      "{\"args\":{},\"raw\":[[\"data\"," + std::to_string(data.size()) + "]]}";
  const std::string framed_body = data + header + "\n" + std::to_string(header.size());

  std::vector<double> json_ms, framed_ms;
  std::size_t check = 0;
  for (int i = 0; i < rounds; ++i) {
    // Both start from their own copy of the body, as a request's body arrives.
    json_ms.push_back(time_ms([&] {
      auto payload = platform::decode_body(platform::BodyKind::Json, json_body);
      check += std::get<nlohmann::json>(*payload)["data"].get_ref<const std::string&>().size();
    }));
    framed_ms.push_back(time_ms([&] {
      auto payload = platform::decode_body(platform::BodyKind::Framed, framed_body);
      check += std::get<nlohmann::json>(*payload)["data"].get_ref<const std::string&>().size();
    }));
  }
  if (check != 2 * rounds * data.size()) return 1;

  const double json = median_ms(json_ms), framed = median_ms(framed_ms);
  std::printf("chunk of %zu MiB, median of %d rounds\n", mib, rounds);
  std::printf("  JSON text (baseline)  %8.2f ms  %7.0f MB/s\n", json, data.size() / json / 1e3);
  std::printf("  framed                %8.2f ms  %7.0f MB/s\n", framed, data.size() / framed / 1e3);
  std::printf("  framed / JSON         %8.3f\n", framed / json);
  return 0;
}
