// Throughput of the update service's hot path, each against a baseline measured in the same
// run: decoding 4 MiB base64 chunks (against a plain one-byte-at-a-time table decoder), and
// delivering chunks through orvel_update_chunk with its open-append-close per chunk (against
// writing the same bytes to a file kept open).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/app_handle.h"
#include "update/base64.h"
#include "update/commands.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunkText = 4 << 20;  // base64 text per chunk, as the panel sends it

std::string encode(const std::vector<std::uint8_t>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[n >> shift & 63];
  }
  return out;
}

// The baseline: the rule with a lookup table, one byte per step, appending to a vector.
std::vector<std::uint8_t> baseline_decode(const std::string& text) {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
      t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
  }();
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int pending = 0;
  for (unsigned char c : text) {
    const int v = table[c];
    if (v < 0) {
      if (c == '=') break;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      std::abort();
    }
    bits = bits << 6 | v;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> pending));
    }
  }
  return out;
}

template <typename F>
double best_seconds(int rounds, F&& run) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void decode_benchmark(const char* label, const std::string& text) {
  std::size_t sink = 0;
  const double ours = best_seconds(15, [&] { sink += update::decode_base64(text)->size(); });
  const double base = best_seconds(15, [&] { sink += baseline_decode(text).size(); });
  if (*update::decode_base64(text) != baseline_decode(text)) std::abort();
  const double mb = text.size() / 1e6;
  std::printf("decode %-22s %8.0f MB/s   baseline %8.0f MB/s   ratio %.2fx  (%zu)\n", label,
              mb / ours, mb / base, base / ours, sink % 10);
}

}  // namespace

int main() {
  std::mt19937 random(1);
  std::vector<std::uint8_t> bytes(kChunkText / 4 * 3);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::string plain = encode(bytes);
  std::string wrapped;  // MIME-style lines of 76 symbols
  for (std::size_t i = 0; i < plain.size(); i += 76) wrapped += plain.substr(i, 76) + "\r\n";

  decode_benchmark("4 MiB chunk", plain);
  decode_benchmark("4 MiB, 76-col lines", wrapped);

  // Delivery: begin once, then chunks, each opening, appending and closing the file.
  char pattern[] = "/tmp/bench-update-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  ::setenv("TMPDIR", root.c_str(), 1);
  const platform::AppHandle app([](auto, const auto&) -> base::Result<void> { return {}; },
                                [](int) {});
  update::DownloadState state;
  constexpr int kChunks = 16;
  const double through_command = best_seconds(3, [&] {
    if (!update::begin(state, "bench.deb", 0).ok()) std::abort();
    for (int i = 0; i < kChunks; ++i) {
      if (!update::chunk(app, state, plain).ok()) std::abort();
    }
  });
  const double kept_open = best_seconds(3, [&] {
    const int fd = ::open((root / "baseline").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (int i = 0; i < kChunks; ++i) {
      const auto decoded = baseline_decode(plain);
      if (::write(fd, decoded.data(), decoded.size()) != static_cast<ssize_t>(decoded.size())) {
        std::abort();
      }
    }
    ::close(fd);
  });
  const double mb = kChunks * plain.size() / 1e6;
  std::printf(
      "deliver %d x 4 MiB chunks    %8.0f MB/s   open file + baseline decode %8.0f MB/s   "
      "ratio %.2fx\n",
      kChunks, mb / through_command, mb / kept_open, kept_open / through_command);
  std::filesystem::remove_all(root);
  return 0;
}
