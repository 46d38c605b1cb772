// Parses every input of the web-platform-tests URL data many times and reports URLs per second,
// against a baseline measured in the same run: copying the same inputs into std::string. Then the
// host parser alone, on ASCII host names and on international ones, against the same baseline.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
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

// Host names for the host parser: the ASCII hostnames of the URL data and a few common shapes,
// or the non-ASCII inputs of the IDNA data (toascii.json, IdnaTestV2.json) that the data says make
// a host. The data decides, not the parser, so that builds of other parsers time the same hosts.
std::vector<std::string> load_hosts(bool international) {
  std::vector<std::string> hosts;
  auto is_ascii = [](const std::string& s) {
    for (char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  auto add_from = [&](const char* file, const char* key, const char* must_be_string) {
    std::ifstream in(std::string(URL_WPT_DATA_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    // Lone surrogates (two IdnaTestV2 inputs) read as U+FFFD, as the tests read them.
    static const std::regex kLoneSurrogate(R"(\\u[dD][89abAB][0-9a-fA-F]{2}(?!\\u[dD][c-fC-F]))");
    const nlohmann::json data = nlohmann::json::parse(
        std::regex_replace(text.str(), kLoneSurrogate, "\\ufffd"), nullptr, false);
    if (!data.is_array()) return;
    for (const nlohmann::json& item : data) {
      if (!item.is_object() || !item.contains(key) || !item.at(key).is_string()) continue;
      if (!item.contains(must_be_string) || !item.at(must_be_string).is_string()) continue;
      const std::string host = item.at(key).get<std::string>();
      if (host.empty() || is_ascii(host) == international) continue;
      hosts.push_back(host);
    }
  };
  if (international) {
    add_from("toascii.json", "input", "output");
    add_from("IdnaTestV2.json", "input", "output");
    for (const char* host : {"münchen.de", "пример.рф", "例え.テスト", "Βόλος.gr", "faß.de",
                             "مثال.إختبار", "www.bücher.example"})
      hosts.emplace_back(host);
  } else {
    add_from("urltestdata.json", "hostname", "hostname");
    for (const char* host : {"example.com", "www.example.org", "WWW.Example.COM",
                             "static.cdn.example.net", "a-b.c-d.example.co.uk", "localhost"})
      hosts.emplace_back(host);
  }
  return hosts;
}

// The time for `rounds` rounds, as five times the fastest of five batches of rounds / 5: other
// work on a shared machine only ever slows a batch down.
template <typename Work>
double seconds_for(int rounds, Work&& work) {
  const int batch = rounds < 5 ? 1 : rounds / 5;
  double best = 0;
  for (int repeat = 0; repeat < 5; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < batch; ++round) work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (repeat == 0 || seconds < best) best = seconds;
  }
  return best * rounds / batch;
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
  for (const Input& input : inputs)
    parsed += url::parse(input.text, input.base ? &*input.base : nullptr).ok() ? 1 : 0;
  const double parsing = seconds_for(rounds, [&] {
    for (const Input& input : inputs) {
      url::Result<url::Url> result = url::parse(input.text, input.base ? &*input.base : nullptr);
      if (result) sink = sink + result->scheme.size();
    }
  });

  const double count = static_cast<double>(inputs.size()) * rounds;
  std::printf("inputs: %zu, rounds: %d, parsed successfully: %zu\n", inputs.size(), rounds, parsed);
  std::printf("baseline (copy into std::string): %.0f inputs/s\n", count / baseline);
  std::printf("url::parse:                       %.0f URLs/s\n", count / parsing);
  std::printf("ratio parse/copy time:            %.1f\n", parsing / baseline);

  // The host parser alone; the IDNA data files are read too, so an old build without
  // IdnaTestV2.json still measures the others.
  for (const bool international : {false, true}) {
    const std::vector<std::string> hosts = load_hosts(international);
    if (hosts.empty()) continue;
    const int host_rounds = rounds * 4;
    const double copying = seconds_for(host_rounds, [&] {
      for (const std::string& host : hosts) {
        std::string copy(host);
        sink = sink + copy.size();
      }
    });
    std::size_t accepted = 0;
    for (const std::string& host : hosts) accepted += url::parse_host(host, false).ok() ? 1 : 0;
    const double hosting = seconds_for(host_rounds, [&] {
      for (const std::string& host : hosts) {
        url::Result<std::string> result = url::parse_host(host, false);
        if (result) sink = sink + result->size();
      }
    });
    const double host_count = static_cast<double>(hosts.size()) * host_rounds;
    std::printf("%s hosts: %zu, rounds: %d, parsed successfully: %zu\n",
                international ? "international" : "ASCII", hosts.size(), host_rounds, accepted);
    std::printf("  baseline (copy into std::string): %.0f hosts/s\n", host_count / copying);
    std::printf("  url::parse_host:                  %.0f hosts/s\n", host_count / hosting);
    std::printf("  ratio parse/copy time:            %.1f\n", hosting / copying);
  }
  return 0;
}
