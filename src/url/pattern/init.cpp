#include "url/pattern/init.h"

#include "url/pattern/canonicalize.h"
#include "url/pattern/pattern_parser.h"

namespace url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type) {
  // 1. Assert: input is not null.
  // 2. If type is not "pattern" return input.
  if (type != InitType::Pattern) return std::string(input);
  // 3. Return the result of escaping a pattern string given input.
  return escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
  // 1. Let strippedValue be the given value with a single trailing U+003A (:) removed, if any.
  std::string_view stripped_value = value;
  if (!stripped_value.empty() && stripped_value.back() == ':') stripped_value.remove_suffix(1);
  // 2. If type is "pattern" then return strippedValue.
  if (type == InitType::Pattern) return std::string(stripped_value);
  // 3. Return the result of running canonicalize a protocol given strippedValue.
  return canonicalize_protocol(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-username-for-init
Result<std::string> process_username_for_init(std::string_view value, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_username(value);
}

// https://urlpattern.spec.whatwg.org/#process-password-for-init
Result<std::string> process_password_for_init(std::string_view value, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_password(value);
}

// https://urlpattern.spec.whatwg.org/#process-hostname-for-init
Result<std::string> process_hostname_for_init(std::string_view value, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_hostname(value);
}

// https://urlpattern.spec.whatwg.org/#process-port-for-init
Result<std::string> process_port_for_init(std::string_view port_value,
                                          const std::optional<std::string>& protocol_value,
                                          InitType type) {
  // 1. If type is "pattern" then return portValue.
  if (type == InitType::Pattern) return std::string(port_value);
  // 2. Return the result of running canonicalize a port given portValue and protocolValue.
  return canonicalize_port(
      port_value, protocol_value ? std::optional<std::string_view>(*protocol_value) : std::nullopt);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Result<std::string> process_pathname_for_init(std::string_view pathname_value,
                                              const std::optional<std::string>& protocol_value,
                                              InitType type) {
  // 1. If type is "pattern" then return pathnameValue.
  if (type == InitType::Pattern) return std::string(pathname_value);
  // 2. If protocolValue is a special scheme or the empty string, then return the result of
  //    running canonicalize a pathname given pathnameValue.
  std::string_view protocol = protocol_value ? std::string_view(*protocol_value) : "";
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(pathname_value);
  // 3. Return the result of running canonicalize an opaque pathname given pathnameValue.
  return canonicalize_opaque_pathname(pathname_value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
Result<std::string> process_search_for_init(std::string_view value, InitType type) {
  // 1. Let strippedValue be the given value with a single leading U+003F (?) removed, if any.
  std::string_view stripped_value = value;
  if (!stripped_value.empty() && stripped_value.front() == '?') stripped_value.remove_prefix(1);
  // 2. If type is "pattern" then return strippedValue.
  if (type == InitType::Pattern) return std::string(stripped_value);
  // 3. Return the result of running canonicalize a search given strippedValue.
  return canonicalize_search(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-hash-for-init
Result<std::string> process_hash_for_init(std::string_view value, InitType type) {
  // 1. Let strippedValue be the given value with a single leading U+0023 (#) removed, if any.
  std::string_view stripped_value = value;
  if (!stripped_value.empty() && stripped_value.front() == '#') stripped_value.remove_prefix(1);
  // 2. If type is "pattern" then return strippedValue.
  if (type == InitType::Pattern) return std::string(stripped_value);
  // 3. Return the result of running canonicalize a hash given strippedValue.
  return canonicalize_hash(stripped_value);
}

// Assigns a processed value, or passes its failure on.
bool assign(std::optional<std::string>& target, Result<std::string> value, std::string& error) {
  if (!value) {
    error = value.error();
    return false;
  }
  target = std::move(*value);
  return true;
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  // 1. If input is the empty string, then return false.
  if (input.empty()) return false;
  // 2. If input[0] is U+002F (/), then return true.
  if (input[0] == '/') return true;
  // 3. If type is "url", then return false.
  if (type == InitType::Url) return false;
  // 4. If input's code point length is less than 2, then return false.
  if (input.size() < 2) return false;
  // 5. If input[0] is U+005C (\) and input[1] is U+002F (/), then return true.
  if (input[0] == '\\' && input[1] == '/') return true;
  // 6. If input[0] is U+007B ({) and input[1] is U+002F (/), then return true.
  if (input[0] == '{' && input[1] == '/') return true;
  // 7. Return false.
  return false;
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
Result<URLPatternInit> process_init(const URLPatternInit& init, InitType type,
                                    const InitDefaults& defaults) {
  // 1. Let result be the result of creating a new URLPatternInit.
  // 2-9. Set each of result's members that was given a non-null default.
  URLPatternInit result = defaults;
  result.base_url.reset();
  std::string error;
  // 10. Let baseURL be null.
  std::optional<Url> base_url;
  // 11. If init["baseURL"] exists:
  if (init.base_url) {
    // 1. Set baseURL to the result of running the basic URL parser on init["baseURL"].
    auto parsed = url::parse(*init.base_url);
    // 2. If baseURL is failure, then throw a TypeError.
    if (!parsed) return base::fail("invalid base URL");
    base_url = std::move(*parsed);
    // 3. If init["protocol"] does not exist, then set result["protocol"] to the result of
    //    processing a base URL string given baseURL's scheme and type.
    if (!init.protocol) result.protocol = process_base_url_string(base_url->scheme, type);
    // 4. If type is not "pattern" and init contains none of "protocol", "hostname", "port" and
    //    "username", then set result["username"] to the result of processing a base URL string
    //    given baseURL's username and type.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username)
      result.username = process_base_url_string(base_url->username, type);
    // 5. If type is not "pattern" and init contains none of "protocol", "hostname", "port",
    //    "username" and "password", then set result["password"] likewise.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password)
      result.password = process_base_url_string(base_url->password, type);
    // 6. If init contains neither "protocol" nor "hostname", then: set result["hostname"] to
    //    the processed base host (the empty string when it is null).
    if (!init.protocol && !init.hostname)
      result.hostname = process_base_url_string(base_url->host.value_or(""), type);
    // 7. If init contains none of "protocol", "hostname", and "port", then: set result["port"]
    //    to the empty string when baseURL's port is null, otherwise to it, serialized.
    if (!init.protocol && !init.hostname && !init.port)
      result.port = base_url->port ? std::to_string(*base_url->port) : std::string();
    // 8. If init contains none of "protocol", "hostname", "port", and "pathname", then set
    //    result["pathname"] to the result of processing a base URL string given the result of
    //    URL path serializing baseURL and type.
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = process_base_url_string(serialize_path(*base_url), type);
    // 9. If init contains none of "protocol", "hostname", "port", "pathname", and "search",
    //    then: set result["search"] to the processed base query (empty when null).
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = process_base_url_string(base_url->query.value_or(""), type);
    // 10. If init contains none of "protocol", "hostname", "port", "pathname", "search", and
    //     "hash", then: set result["hash"] to the processed base fragment (empty when null).
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash)
      result.hash = process_base_url_string(base_url->fragment.value_or(""), type);
  }
  // 12. If init["protocol"] exists, then set result["protocol"] to the result of process
  //     protocol for init given init["protocol"] and type.
  if (init.protocol &&
      !assign(result.protocol, process_protocol_for_init(*init.protocol, type), error))
    return base::fail(error);
  // 13. If init["username"] exists, then set result["username"].
  if (init.username &&
      !assign(result.username, process_username_for_init(*init.username, type), error))
    return base::fail(error);
  // 14. If init["password"] exists, then set result["password"].
  if (init.password &&
      !assign(result.password, process_password_for_init(*init.password, type), error))
    return base::fail(error);
  // 15. If init["hostname"] exists, then set result["hostname"].
  if (init.hostname &&
      !assign(result.hostname, process_hostname_for_init(*init.hostname, type), error))
    return base::fail(error);
  // 16. If init["port"] exists, then set result["port"] to the result of process port for init
  //     given init["port"], result["protocol"], and type.
  if (init.port &&
      !assign(result.port, process_port_for_init(*init.port, result.protocol, type), error))
    return base::fail(error);
  // 17. If init["pathname"] exists:
  if (init.pathname) {
    // 1. Set result["pathname"] to init["pathname"].
    std::string pathname = *init.pathname;
    // 2. If the following are all true: baseURL is not null; baseURL does not have an opaque
    //    path; the result of running is an absolute pathname given result["pathname"] and type
    //    is false:
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // 1. Let baseURLPath be the result of running process a base URL string given the result
      //    of URL path serializing baseURL and type.
      std::string base_url_path = process_base_url_string(serialize_path(*base_url), type);
      // 2. Let slash index be the index of the last U+002F (/) code point found in baseURLPath.
      std::size_t slash_index = base_url_path.rfind('/');
      // 3. If slash index is not null:
      if (slash_index != std::string::npos) {
        // 1-3. Let new pathname be the code point substring from 0 to slash index + 1 within
        //      baseURLPath, append result["pathname"], and set result["pathname"] to it.
        pathname = base_url_path.substr(0, slash_index + 1) + pathname;
      }
    }
    // 3. Set result["pathname"] to the result of process pathname for init given
    //    result["pathname"], result["protocol"], and type.
    if (!assign(result.pathname, process_pathname_for_init(pathname, result.protocol, type), error))
      return base::fail(error);
  }
  // 18. If init["search"] exists then set result["search"].
  if (init.search && !assign(result.search, process_search_for_init(*init.search, type), error))
    return base::fail(error);
  // 19. If init["hash"] exists then set result["hash"].
  if (init.hash && !assign(result.hash, process_hash_for_init(*init.hash, type), error))
    return base::fail(error);
  // 20. Return result.
  return result;
}

}  // namespace url::pattern
