#include "url/pattern/canonicalize.h"

#include <vector>

namespace url::pattern {

namespace {

base::Error type_error(std::string_view what) {
  return base::fail("invalid " + std::string(what) + " in pattern");
}

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
Url create_dummy_url() {
  // 1. Let dummyInput be "https://dummy.invalid/".
  // 2. Return the result of running the basic URL parser on dummyInput.
  auto url = url::parse("https://dummy.invalid/");
  if (url) return std::move(*url);
  // The parser cannot fail on this fixed input; keep a record of the same shape regardless.
  Url fallback;
  fallback.scheme = "https";
  fallback.host = "dummy.invalid";
  fallback.path = std::vector<std::string>{""};
  return fallback;
}

}  // namespace

std::string serialize_path(const Url& url) {
  // 1. If url has an opaque path, then return url's path.
  if (url.has_opaque_path()) return std::get<std::string>(url.path);
  // 2-3. Otherwise, "/" followed by each segment.
  std::string output;
  for (const std::string& segment : std::get<std::vector<std::string>>(url.path))
    output += "/" + segment;
  return output;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Result<std::string> canonicalize_protocol(std::string_view value) {
  // 1. If value is the empty string, return value.
  if (value.empty()) return std::string();
  // 2. Let parseResult be the result of running the basic URL parser given value followed by
  //    "://dummy.invalid/".
  auto parse_result = url::parse(std::string(value) + "://dummy.invalid/");
  // 3. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("protocol");
  // 4. Return parseResult's scheme.
  return parse_result->scheme;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Result<std::string> canonicalize_username(std::string_view value) {
  // 1. If value is the empty string, return value.
  // 2-3. Set the username given dummyURL and value: percent-encode with the userinfo set.
  // 4. Return dummyURL's username.
  return url::percent_encode(value, EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Result<std::string> canonicalize_password(std::string_view value) {
  return url::percent_encode(value, EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
Result<std::string> canonicalize_hostname(std::string_view value) {
  // 1. If value is the empty string, return value.
  if (value.empty()) return std::string();
  // 2. Let dummyURL be the result of creating a dummy URL.
  Url dummy_url = create_dummy_url();
  // 3. Let parseResult be the result of running the basic URL parser given value with dummyURL
  //    as url and hostname state as state override.
  auto parse_result = url::basic_parse(value, dummy_url, State::Hostname);
  // 4. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("hostname");
  // 5. Return dummyURL's host, serialized, or empty string if it is null.
  return dummy_url.host.value_or("");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  // 1. Let result be the empty string.
  std::string result;
  // 2. For each code point in value interpreted as a list of code points:
  for (char c : value) {
    // 1. If all of the following are true: code point is not an ASCII hex digit; code point is
    //    not U+005B ([); code point is not U+005D (]); code point is not U+003A (:), then throw a
    //    TypeError.
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return type_error("IPv6 hostname");
    // 2. Append the result of running ASCII lowercase given code point to the end of result.
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  }
  // 3. Return result.
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  // 1. If portValue is the empty string, return portValue.
  if (value.empty()) return std::string();
  // 2. Let dummyURL be the result of creating a dummy URL.
  Url dummy_url = create_dummy_url();
  // 3. If protocolValue was given, then set dummyURL's scheme to protocolValue. Without one the
  //    scheme must not be the dummy's "https", or "443" would read as its default port and vanish.
  dummy_url.scheme = protocol ? std::string(*protocol) : std::string();
  // 4. Let parseResult be the result of running basic URL parser given portValue with dummyURL
  //    as url and port state as state override.
  auto parse_result = url::basic_parse(value, dummy_url, State::Port);
  // 5. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("port");
  // 6. Return dummyURL's port, serialized, or empty string if it is null.
  return dummy_url.port ? std::to_string(*dummy_url.port) : std::string();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Result<std::string> canonicalize_pathname(std::string_view value) {
  // 1. If value is the empty string, then return value.
  if (value.empty()) return std::string();
  // 2. Let leading slash be true if the first code point in value is U+002F (/) and otherwise
  //    false.
  bool leading_slash = value.front() == '/';
  // 3. Let modified value be "/-" if leading slash is false and otherwise the empty string.
  // 4. Append value to the end of modified value.
  std::string modified_value = leading_slash ? std::string() : std::string("/-");
  modified_value += value;
  // 5. Let dummyURL be the result of creating a dummy URL.
  Url dummy_url = create_dummy_url();
  // The path start state appends to the path; start from an empty one.
  dummy_url.path = std::vector<std::string>{};
  // 6. Let parseResult be the result of running basic URL parser given modified value with
  //    dummyURL as url and path start state as state override.
  auto parse_result = url::basic_parse(modified_value, dummy_url, State::PathStart);
  // 7. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("pathname");
  // 8. Let result be the result of URL path serializing dummyURL.
  std::string result = serialize_path(dummy_url);
  // 9. If leading slash is false, then set result to the code point substring from 2 to the end
  //    of the string within result.
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  // 10. Return result.
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  // 1. If value is the empty string, return value.
  if (value.empty()) return std::string();
  // 2. Let dummyURL be the result of creating a dummy URL.
  Url dummy_url = create_dummy_url();
  // 3. Set dummyURL's path to the empty string.
  dummy_url.path = std::string();
  // 4. Let parseResult be the result of running URL parsing given value with dummyURL as url and
  //    opaque path state as state override.
  auto parse_result = url::basic_parse(value, dummy_url, State::OpaquePath);
  // 5. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("pathname");
  // 6. Return the result of URL path serializing dummyURL.
  return serialize_path(dummy_url);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Result<std::string> canonicalize_search(std::string_view value) {
  // 1. If value is the empty string, return value.
  if (value.empty()) return std::string();
  // 2. Let dummyURL be the result of creating a dummy URL.
  Url dummy_url = create_dummy_url();
  // 3. Set dummyURL's query to the empty string.
  dummy_url.query = std::string();
  // 4. Let parseResult be the result of running basic URL parser given value with dummyURL as
  //    url and query state as state override.
  auto parse_result = url::basic_parse(value, dummy_url, State::Query);
  // 5. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("search");
  // 6. Return dummyURL's query.
  return dummy_url.query.value_or("");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Result<std::string> canonicalize_hash(std::string_view value) {
  // 1. If value is the empty string, return value.
  if (value.empty()) return std::string();
  // 2. Let dummyURL be the result of creating a dummy URL.
  Url dummy_url = create_dummy_url();
  // 3. Set dummyURL's fragment to the empty string.
  dummy_url.fragment = std::string();
  // 4. Let parseResult be the result of running basic URL parser given value with dummyURL as
  //    url and fragment state as state override.
  auto parse_result = url::basic_parse(value, dummy_url, State::Fragment);
  // 5. If parseResult is failure, then throw a TypeError.
  if (!parse_result) return type_error("hash");
  // 6. Return dummyURL's fragment.
  return dummy_url.fragment.value_or("");
}

}  // namespace url::pattern
