// Parses every input of the web-platform-tests URL data many times and reports URLs per second,
// against a baseline measured in the same run: copying the same inputs into std::string.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

struct Input {
  std::string text;
  std::optional<url::Url> base;
};

std::vector<Input> load_inputs() {
  std::vector<Input> inputs;
  std::ifstream in(std::string(URL_WPT_DATA_DIR) + "/urltestdata.json");
  const nlohmann::json data = nlohmann::json::parse(in, nullptr, false);
  if (!data.is_array()) return inputs;
  for (const nlohmann::json& item : data) {
    if (!item.is_object() || !item.contains("input")) continue;
    Input input{item.at("input").get<std::string>(), std::nullopt};
    if (item.contains("base") && item.at("base").is_string()) {
      url::Result<url::Url> base = url::parse(item.at("base").get<std::string>());
      if (!base) continue;
      input.base = std::move(*base);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

template <typename Work>
double seconds_for(int rounds, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::vector<Input> inputs = load_inputs();
  if (inputs.empty() || rounds <= 0) {
    std::fprintf(stderr, "no inputs (is %s/urltestdata.json there?) or no rounds\n",
                 URL_WPT_DATA_DIR);
    return 1;
  }

  // Keeps the work observable so that the optimizer cannot drop it.
  volatile std::size_t sink = 0;
  const double baseline = seconds_for(rounds, [&] {
    for (const Input& input : inputs) {
      std::string copy(input.text);
      sink = sink + copy.size();
    }
  });
  std::size_t parsed = 0;
  const double parsing = seconds_for(rounds, [&] {
    for (const Input& input : inputs) {
      url::Result<url::Url> result = url::parse(input.text, input.base ? &*input.base : nullptr);
      if (result) {
        ++parsed;
        sink = sink + result->scheme.size();
      }
    }
  });

  const double count = static_cast<double>(inputs.size()) * rounds;
  std::printf("inputs: %zu, rounds: %d, parsed successfully: %zu\n", inputs.size(), rounds,
              parsed / static_cast<std::size_t>(rounds));
  std::printf("baseline (copy into std::string): %.0f inputs/s\n", count / baseline);
  std::printf("url::parse:                       %.0f URLs/s\n", count / parsing);
  std::printf("ratio parse/copy time:            %.1f\n", parsing / baseline);
  return 0;
}
