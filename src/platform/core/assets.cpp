/*
 * Turns a request address into the bytes of a packaged file. load_asset reduces the address to a
 * path, tries the table keys derived from it in order, and decompresses the first entry it finds.
 * Since the last key is always "/index.html", an unknown path gets the start page whenever the
 * table holds one.
 */
#include "platform/core/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

#include "base/utf8.h"
#include "url/url.h"

namespace platform {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  return base::lossy_utf8(url::percent_decode(text));
}

std::string asset_path(std::string_view address) {
  // Cut before decoding, so an encoded "%3F" stays part of the file name. After the origin,
  // "/docs/a%20b/?x=1" becomes "docs/a b".
  address = address.substr(0, address.find_first_of("?#"));
  std::string_view path;
  if (address.starts_with(kAppOrigin)) path = address.substr(kAppOrigin.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// For "about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html".
std::vector<std::string> asset_candidates(std::string_view path) {
  const std::string base = "/" + std::string(path);
  return {base, base + ".html", base + "/index.html", "/index.html"};
}

std::string media_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
      {".webp", "image/webp"},
  }};
  // Case matters: "/LOGO.PNG" gets the fallback type. The dot in each extension keeps "/x.mjs"
  // from matching ".js".
  for (const auto& [extension, type] : kTypes) {
    if (key.ends_with(extension)) return std::string(type);
  }
  return "application/octet-stream";
}

base::Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return base::fail("failed to create a brotli decoder");

  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16384> buffer;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder has moved next_out past the last byte it wrote. Append before looking at the
    // result, because the final call can produce output too.
    out.insert(out.end(), buffer.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      // The buffer was full; the next call resumes where next_in and available_in now stand.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The first call already offered the whole stream, so wanting more means it ends early.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return base::fail("truncated brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
        return base::fail(std::string("damaged brotli stream: ") +
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

base::Result<Asset> load_asset(const Assets& assets, std::string_view address) {
  for (const std::string& key : asset_candidates(asset_path(address))) {
    const auto entry = assets.brotli.find(key);
    if (entry == assets.brotli.end()) continue;
    auto bytes = brotli_decompress(entry->second);
    // A damaged entry ends the search; later candidates would answer with a different file.
    if (!bytes) return base::fail("asset " + key + ": " + bytes.error());
    return Asset{key, media_type_for(key), std::move(bytes).value()};
  }
  return base::fail("no packaged file for " + std::string(address));
}

}  // namespace platform
