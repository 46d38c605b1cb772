// Canonicalization of component values through the URL parser: the encoding callbacks of each
// component.
// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::pattern {

// Most of these run the value through one parser state on a throwaway URL, then read the
// normalised component back, or return an error if parsing fails.
Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
// Checks and lowercases character by character without parsing an address: "[AB::1]" gives
// "[ab::1]".
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// With protocol "https", "443" is the default port and gives an empty string; without a protocol
// it stays "443".
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol = std::nullopt);
// A value lacking a leading slash is parsed behind "/-", and those two characters are then cut
// off, so "foo" gains no slash.
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

// https://url.spec.whatwg.org/#url-path-serializer
std::string serialize_path(const Url& url);

}  // namespace url::pattern
