/*
 * Checks how an app address turns into the bytes of a packaged page. An address is reduced to a
 * path, the path is widened to an ordered list of table keys, and the entry found is unpacked from
 * Brotli and given a media type. The steps are tested one at a time, then together against the
 * packaged table and against damaged ones.
 */
#include "platform/core/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "manifest/manifest.h"

namespace {

std::vector<std::uint8_t> placeholder_page() {
  // Binary mode keeps the bytes exact for the comparison. A file that cannot be opened gives an
  // empty vector, which the caller must rule out.
  std::ifstream file(PLACEHOLDER_PAGE, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An input and the text expected for it; the decoding and media type tests use it too, so path is
// not always a path.
struct PathCase {
  const char* address;
  const char* path;
};

TEST(Assets, AddressToPath) {
  // The first ? or # ends the path, so in page#frag?not-a-query the question mark belongs to the
  // fragment. Only one trailing slash is dropped: a/b// gives a/b/. Broken escapes such as %zz
  // stay as written.
  const PathCase cases[] = {
      {"app://localhost", "index.html"},
      {"app://localhost/", "index.html"},
      {"app://localhost/index.html", "index.html"},
      {"app://localhost/index", "index"},
      {"app://localhost/index.html/", "index.html"},
      {"app://localhost/a/b/", "a/b"},
      {"app://localhost/a/b//", "a/b/"},
      {"app://localhost/index.html?x=1#top", "index.html"},
      {"app://localhost/page#frag?not-a-query", "page"},
      {"app://localhost?q", "index.html"},
      {"app://localhost#f", "index.html"},
      {"app://localhost/a%2Fb", "a/b"},
      {"app://localhost/%E2%9C%93", "\u2713"},
      {"app://localhost/%zz%4", "%zz%4"},
      {"app://localhost/caf%C3", "caf\uFFFD"},
      {"app://other/x.html", "index.html"},
      {"https://panel.example/app", "index.html"},
      {"", "index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::asset_path(c.address), c.path) << c.address;
}

TEST(Assets, CandidatesInOrder) {
  // The root page closes the list as the fallback for unknown paths. Repeats are kept, so
  // index.html yields /index.html both first and last.
  EXPECT_EQ(
      platform::asset_candidates("index"),
      (std::vector<std::string>{"/index", "/index.html", "/index/index.html", "/index.html"}));
  EXPECT_EQ(platform::asset_candidates("index.html"),
            (std::vector<std::string>{"/index.html", "/index.html.html", "/index.html/index.html",
                                      "/index.html"}));
}

// Maximal ill-formed subsequences each become one U+FFFD (Unicode 15, table 3-8).
TEST(Assets, PercentDecodingReplacesInvalidUtf8) {
  // E2 82 starts a valid three-byte character, so cut short it gives one replacement and the 28
  // after it survives as a parenthesis. A0 may not follow ED, so ED A0 80 gives three.
  const PathCase cases[] = {
      {"%C3%A9", "\u00e9"},
      {"%F0%9F%98%80", "\U0001F600"},
      {"%C3%28", "\uFFFD("},
      {"%E2%82", "\uFFFD"},
      {"%E2%82%28", "\uFFFD("},
      {"%C0%AF", "\uFFFD\uFFFD"},
      {"%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},
      {"%F4%90%80%80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"%FF", "\uFFFD"},
      {"%41%62c", "Abc"},
      {"100%", "100%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::percent_decode_lossy(c.address), c.path) << c.address;
}

// Whatever the path, the table's one page answers, byte for byte and as HTML.
TEST(Assets, EveryAddressAnswersThePlaceholder) {
  const platform::Assets assets = manifest::packaged_assets();
  ASSERT_EQ(assets.brotli.size(), 1u);
  const auto expected = placeholder_page();
  ASSERT_FALSE(expected.empty());

  const char* addresses[] = {
      "app://localhost",          "app://localhost/",          "app://localhost/index.html",
      "app://localhost/index",    "app://localhost/index/",    "app://localhost/index.html?a=b",
      "app://localhost/#section", "app://localhost/missing",   "app://localhost/deep/er/path/",
      "app://localhost/%FF%FE",   "app://localhost/index.htm", "app://elsewhere/index.html",
  };
  for (const char* address : addresses) {
    auto asset = platform::load_asset(assets, address);
    ASSERT_TRUE(asset.ok()) << address << ": " << asset.error();
    EXPECT_EQ(asset->key, "/index.html") << address;
    // The type goes with the key that matched, not the address: /missing has no extension, yet it
    // is answered as HTML.
    EXPECT_EQ(asset->media_type, "text/html") << address;
    EXPECT_EQ(asset->bytes, expected) << address;
  }
}

TEST(Assets, DamagedStreamsFail) {
  const platform::Assets assets = manifest::packaged_assets();
  const auto stream = assets.brotli.begin()->second;
  ASSERT_GT(stream.size(), 8u);

  EXPECT_FALSE(platform::brotli_decompress(stream.first(stream.size() / 2)).ok());
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  EXPECT_FALSE(platform::brotli_decompress(garbage).ok());

  platform::Assets damaged;
  // This key is one the address resolves to, so the lookup succeeds and the failure comes from
  // unpacking. The span only views garbage, which must outlive the table.
  damaged.brotli.emplace("/index.html", std::span<const std::uint8_t>(garbage));
  EXPECT_FALSE(platform::load_asset(damaged, "app://localhost/").ok());
  EXPECT_FALSE(platform::load_asset(platform::Assets{}, "app://localhost/").ok());
}

TEST(Assets, MediaTypeFromExtension) {
  const PathCase cases[] = {
      {"/index.html", "text/html"},
      {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/data.json", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/README", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::media_type_for(c.address), c.path) << c.address;
}

}  // namespace
