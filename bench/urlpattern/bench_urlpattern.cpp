// Matching the access policy's two origin patterns against URLs of growing length.
//
// Prints, per URL size, the time of one test() and its cost per byte, beside two baselines
// measured in the same run on the same URL: a strlen pass (the least any matcher must pay) and
// url::parse alone (which test() runs first). Per-byte costs that stay flat from 1 KiB to 2 MiB
// show linear growth.
//   build/bench/urlpattern/bench_urlpattern
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "url/url_pattern.h"

namespace {

// Runs `work` until at least 0.3 s have passed; returns seconds per call.
double time_per_call(const std::function<void()>& work) {
  using clock = std::chrono::steady_clock;
  std::size_t calls = 0;
  auto start = clock::now();
  double elapsed = 0;
  do {
    work();
    ++calls;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < 0.3);
  return elapsed / static_cast<double>(calls);
}

volatile std::size_t sink;

}  // namespace

int main() {
  auto panel = url::URLPattern::create(std::string("https://panel.orvel.example"));
  auto subdomain = url::URLPattern::create(std::string("https://*.orvel.example"));
  if (!panel || !subdomain) {
    std::fprintf(stderr, "pattern did not compile\n");
    return 1;
  }
  std::printf("%-9s %-22s %12s %10s %12s %12s\n", "size", "what", "time/call", "ns/byte",
              "x strlen", "x parse");
  for (std::size_t size :
       {std::size_t{1024}, std::size_t{64 * 1024}, std::size_t{2 * 1024 * 1024}}) {
    struct Input {
      const char* name;
      std::string url;
    } inputs[] = {
        {"long path", "https://panel.orvel.example/app/"},
        {"long subdomain", "https://"},
    };
    inputs[0].url.append(size - inputs[0].url.size(), 'a');
    while (inputs[1].url.size() + std::strlen("orvel.example/") < size) inputs[1].url += "a.";
    inputs[1].url += "orvel.example/";
    for (const Input& input : inputs) {
      const std::string& text = input.url;
      double strlen_time = time_per_call([&] { sink = std::strlen(text.c_str()); });
      double parse_time = time_per_call([&] { sink = url::parse(text).ok(); });
      auto report = [&](const char* what, double seconds) {
        std::printf("%-9zu %-22s %10.3f us %10.3f %12.1f %12.2f\n", text.size(), what,
                    seconds * 1e6, seconds * 1e9 / static_cast<double>(text.size()),
                    seconds / strlen_time, seconds / parse_time);
      };
      std::printf("-- %s\n", input.name);
      report("strlen (baseline)", strlen_time);
      report("url::parse", parse_time);
      report("panel test()", time_per_call([&] { sink = panel->test(text).value(); }));
      report("subdomain test()", time_per_call([&] { sink = subdomain->test(text).value(); }));
    }
  }
  return 0;
}
