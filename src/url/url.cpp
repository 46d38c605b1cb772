// https://url.spec.whatwg.org/#urls
#include "url/url.h"

#include <array>
#include <string>

namespace url {
namespace {

struct SpecialScheme {
  std::string_view scheme;
  std::optional<std::uint16_t> port;
};

// https://url.spec.whatwg.org/#special-scheme
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// https://url.spec.whatwg.org/#url-path-serializer
std::string serialize_path(const Url& url) {
  // 1. If url has an opaque path, then return url's path.
  if (url.has_opaque_path()) return std::get<0>(url.path);
  // 2-3. Otherwise, "/" followed by each segment.
  std::string output;
  for (const std::string& segment : std::get<1>(url.path)) {
    output.push_back('/');
    output += segment;
  }
  return output;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes)
    if (special.scheme == scheme) return true;
  return false;
}

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes)
    if (special.scheme == scheme) return special.port;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::serialize(bool exclude_fragment) const {
  // 1. Let output be url's scheme and U+003A (:) concatenated.
  std::string output = scheme + ":";
  // 2. If url's host is non-null:
  if (host) {
    // 2.1. Append "//" to output.
    output += "//";
    // 2.2. If url includes credentials: append url's username, then ":" and url's password if
    //      the password is not the empty string, then "@".
    if (!username.empty() || !password.empty()) {
      output += username;
      if (!password.empty()) output += ":" + password;
      output.push_back('@');
    }
    // 2.3. Append url's host, serialized, to output.
    output += *host;
    // 2.4. If url's port is non-null, append U+003A (:) followed by url's port, serialized.
    if (port) output += ":" + std::to_string(*port);
  }
  // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
  //    than 1, and url's path[0] is the empty string, then append "/." to output.
  if (!host && !has_opaque_path()) {
    const auto& segments = std::get<1>(path);
    if (segments.size() > 1 && segments[0].empty()) output += "/.";
  }
  // 4. Append the result of URL path serializing url to output.
  output += serialize_path(*this);
  // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
  if (query) output += "?" + *query;
  // 6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
  //    followed by url's fragment, to output.
  if (!exclude_fragment && fragment) output += "#" + *fragment;
  // 7. Return output.
  return output;
}

// https://url.spec.whatwg.org/#concept-url-origin
std::string Url::origin() const {
  // "blob": the origin of the URL its path names, when that is an HTTP(S) URL.
  if (scheme == "blob") {
    Result<Url> path_url = parse(serialize_path(*this));
    if (path_url && (path_url->scheme == "http" || path_url->scheme == "https"))
      return path_url->origin();
    return "null";
  }
  // "ftp", "http", "https", "ws", "wss": the tuple origin (scheme, host, port, null), serialized
  // per https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin.
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
      scheme == "wss") {
    std::string output = scheme + "://" + host.value_or("");
    if (port) output += ":" + std::to_string(*port);
    return output;
  }
  // "file" and every other scheme: an opaque origin.
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::host_with_port() const {
  if (!host) return "";
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::port_string() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const { return serialize_path(*this); }

std::string Url::search() const {
  if (!query || query->empty()) return "";
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return "";
  return "#" + *fragment;
}

}  // namespace url
