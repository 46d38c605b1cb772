// libFuzzer target for the URL parser. The input is "<url>" or "<base>\n<url>"; each is parsed
// alone and against the base, and every URL that parses must serialize to a fixed point. The
// parsed URL then goes through every state override, as the URL API's setters would use them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check_fixed_point(const url::Url& parsed, std::string_view input) {
  const std::string href = parsed.href();
  url::Result<url::Url> reparsed = url::parse(href);
  if (!reparsed) {
    std::fprintf(stderr, "input %.*s gives %s, which fails with %s\n",
                 static_cast<int>(input.size()), input.data(), href.c_str(),
                 reparsed.error().c_str());
    std::abort();
  }
  if (reparsed->href() != href) {
    std::fprintf(stderr, "input %.*s gives %s, which reparses as %s\n",
                 static_cast<int>(input.size()), input.data(), href.c_str(),
                 reparsed->href().c_str());
    std::abort();
  }
}

constexpr url::State kOverrides[] = {
    url::State::SchemeStart,
    url::State::Scheme,
    url::State::NoScheme,
    url::State::SpecialRelativeOrAuthority,
    url::State::PathOrAuthority,
    url::State::Relative,
    url::State::RelativeSlash,
    url::State::SpecialAuthoritySlashes,
    url::State::SpecialAuthorityIgnoreSlashes,
    url::State::Authority,
    url::State::Host,
    url::State::Hostname,
    url::State::Port,
    url::State::File,
    url::State::FileSlash,
    url::State::FileHost,
    url::State::PathStart,
    url::State::Path,
    url::State::OpaquePath,
    url::State::Query,
    url::State::Fragment,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = bytes.find('\n');
  const std::string_view input =
      newline == std::string_view::npos ? bytes : bytes.substr(newline + 1);

  url::Result<url::Url> alone = url::parse(bytes);
  if (alone) {
    check_fixed_point(*alone, bytes);
    (void)alone->origin();
    for (url::State state : kOverrides) {
      url::Url copy = *alone;
      if (url::basic_parse(input, copy, state)) (void)copy.href();
    }
  }
  if (newline != std::string_view::npos) {
    url::Result<url::Url> base = url::parse(bytes.substr(0, newline));
    if (base) {
      url::Result<url::Url> relative = url::parse(input, &*base);
      if (relative) check_fixed_point(*relative, bytes);
    }
  }
  (void)url::parse_host(bytes, false);
  (void)url::parse_host(bytes, true);

  // Percent-decoding undoes the component set's encoding: encoding the decoded text again gives
  // the same string (the first encoding already turned bytes that are not UTF-8 into U+FFFD).
  const std::string encoded = url::percent_encode(bytes, url::EncodeSet::Component);
  if (url::percent_encode(url::percent_decode(encoded), url::EncodeSet::Component) != encoded) {
    std::fprintf(stderr, "percent-encoding does not round-trip: %s\n", encoded.c_str());
    std::abort();
  }
  return 0;
}
