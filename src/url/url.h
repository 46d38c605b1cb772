// The URL record, parser and serializer of the WHATWG URL Standard.
// https://url.spec.whatwg.org/
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace url {

using base::Result;

// https://url.spec.whatwg.org/#concept-url
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  // Serialized host (domain, IPv4 dotted, "[v6]", opaque host or empty host), absent for null.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  // A URL has either an opaque path (a string) or a list of segments.
  std::variant<std::string, std::vector<std::string>> path = std::vector<std::string>{};
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_opaque_path() const { return path.index() == 0; }
  bool is_special() const;

  // https://url.spec.whatwg.org/#concept-url-serializer
  std::string serialize(bool exclude_fragment = false) const;
  // https://url.spec.whatwg.org/#concept-url-origin, serialized ("null" for opaque origins).
  std::string origin() const;

  // The URL API getters of https://url.spec.whatwg.org/#api
  std::string href() const { return serialize(); }
  std::string protocol() const;  // scheme + ":"
  std::string hostname() const;  // host or ""
  std::string host_with_port() const;
  std::string port_string() const;
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment
};

// https://url.spec.whatwg.org/#scheme-state and the states after it, used as a state override.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// https://url.spec.whatwg.org/#concept-url-parser
// On failure the error message is the standard's name of the validation error that made parsing
// fail, for example "missing-scheme-non-relative-URL" or "port-out-of-range".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// https://url.spec.whatwg.org/#concept-basic-url-parser with a URL and a state override.
// Modifies `url` in place. Succeeds also when the standard "returns" early without failure.
// Refuses the states that read a base URL (no scheme, special relative or authority, relative,
// relative slash) and path states that do not fit the kind of path `url` has. Where the standard
// names no validation error for a failure under a state override, the message describes it.
Result<void> basic_parse(std::string_view input, Url& url, State state_override);

// https://url.spec.whatwg.org/#concept-host-parser; the result is the serialized host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (UTS #46 over the tables in src/url/idna).
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  ApplicationXWwwFormUrlencoded,
};
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);
std::string percent_decode(std::string_view input);

}  // namespace url
