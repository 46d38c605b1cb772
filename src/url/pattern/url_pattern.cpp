// https://urlpattern.spec.whatwg.org/#urlpattern-class
#include "url/url_pattern.h"

#include "base/try.h"

#include <array>

#include "url/pattern/canonicalize.h"
#include "url/pattern/component.h"
#include "url/pattern/constructor_string_parser.h"
#include "url/pattern/init.h"

namespace url {

using pattern::Component;

struct URLPattern::Impl {
  Component protocol, username, password, hostname, port, pathname, search, hash;

  std::array<const Component*, 8> components() const {
    return {&protocol, &username, &password, &hostname, &port, &pathname, &search, &hash};
  }
};

namespace {

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6_address(std::string_view input) {
  // 1. If input's code point length is less than 2, then return false.
  if (input.size() < 2) return false;
  // 2. Let input code points be input interpreted as a list of code points.
  // 3. If input code points[0] is U+005B ([), then return true.
  if (input[0] == '[') return true;
  // 4. If input code points[0] is U+007B ({) and input code points[1] is U+005B ([), then return
  //    true.
  if (input[0] == '{' && input[1] == '[') return true;
  // 5. If input code points[0] is U+005C (\) and input code points[1] is U+005B ([), then return
  //    true.
  if (input[0] == '\\' && input[1] == '[') return true;
  // 6. Return false.
  return false;
}

// https://urlpattern.spec.whatwg.org/#create-a-component-match-result
URLPatternComponentResult create_component_match_result(const Component& component,
                                                        std::string input,
                                                        pattern::Captures exec_result) {
  // 1. Let result be a new URLPatternComponentResult.
  URLPatternComponentResult result;
  // 2. Set result["input"] to input.
  result.input = std::move(input);
  // 3-6. For each index from 1 to the length of execResult: the group named group name
  //      list[index − 1] holds the value of execResult at index.
  for (std::size_t index = 0; index < exec_result.size(); ++index)
    result.groups.emplace_back(component.group_name_list[index], std::move(exec_result[index]));
  // 7. Set result["groups"] to groups. 8. Return result.
  return result;
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#url-pattern-create
Result<URLPattern> URLPattern::create(const URLPatternInput& input,
                                      std::optional<std::string> base_url,
                                      URLPatternOptions options) {
  // 1. Let init be null.
  URLPatternInit init;
  // 2. If input is a scalar value string then:
  if (const auto* string_input = std::get_if<std::string>(&input)) {
    // 1. Set init to the result of running parse a constructor string given input.
    init = TRY(pattern::parse_constructor_string(*string_input));
    // 2. If baseURL is null and init["protocol"] does not exist, then throw a TypeError.
    if (!base_url && !init.protocol) return base::fail("a relative pattern needs a base URL");
    // 3. If baseURL is not null, set init["baseURL"] to baseURL.
    if (base_url) init.base_url = std::move(base_url);
  } else {
    // 3. Otherwise:
    // 1. Assert: input is a URLPatternInit.
    // 2. If baseURL is not null, then throw a TypeError.
    if (base_url) return base::fail("a base URL cannot accompany a dictionary pattern");
    // 3. Set init to input.
    init = std::get<URLPatternInit>(input);
  }
  // 4. Let processedInit be the result of process a URLPatternInit given init, "pattern", null,
  //    null, null, null, null, null, null, and null.
  URLPatternInit processed_init = TRY(pattern::process_init(init, pattern::InitType::Pattern, {}));
  // 5. For each componentName of « "protocol", "username", "password", "hostname", "port",
  //    "pathname", "search", "hash" »: if processedInit[componentName] does not exist, then set
  //    processedInit[componentName] to "*".
  for (auto* member : {&processed_init.protocol, &processed_init.username, &processed_init.password,
                       &processed_init.hostname, &processed_init.port, &processed_init.pathname,
                       &processed_init.search, &processed_init.hash})
    if (!*member) *member = "*";
  // 6. If processedInit["protocol"] is a special scheme and processedInit["port"] is a string
  //    which represents its corresponding default port in radix-10 using ASCII digits then set
  //    processedInit["port"] to the empty string.
  if (is_special_scheme(*processed_init.protocol)) {
    auto port = default_port(*processed_init.protocol);
    if (port && *processed_init.port == std::to_string(*port)) processed_init.port = "";
  }
  auto impl = std::make_unique<Impl>();
  auto compile = [](Component& target, const std::string& value,
                    const pattern::EncodingCallback& callback,
                    const pattern::Options& compile_options) -> Result<void> {
    target = TRY(pattern::compile_component(value, callback, compile_options));
    return {};
  };
  auto port_callback = [](std::string_view value) { return pattern::canonicalize_port(value); };
  // 7. Set urlPattern's protocol component to the result of compiling a component given
  //    processedInit["protocol"], canonicalize a protocol, and default options.
  TRY(compile(impl->protocol, *processed_init.protocol, pattern::canonicalize_protocol,
              pattern::default_options()));
  // 8. Set urlPattern's username component (canonicalize a username, default options).
  TRY(compile(impl->username, *processed_init.username, pattern::canonicalize_username,
              pattern::default_options()));
  // 9. Set urlPattern's password component (canonicalize a password, default options).
  TRY(compile(impl->password, *processed_init.password, pattern::canonicalize_password,
              pattern::default_options()));
  // 10. If the result running hostname pattern is an IPv6 address given
  //     processedInit["hostname"] is true, then compile it with canonicalize an IPv6 hostname and
  //     hostname options; otherwise with canonicalize a hostname and hostname options.
  TRY(compile(impl->hostname, *processed_init.hostname,
              hostname_pattern_is_ipv6_address(*processed_init.hostname)
                  ? pattern::EncodingCallback(pattern::canonicalize_ipv6_hostname)
                  : pattern::EncodingCallback(pattern::canonicalize_hostname),
              pattern::hostname_options()));
  // 11. Set urlPattern's port component (canonicalize a port, default options).
  TRY(compile(impl->port, *processed_init.port, port_callback, pattern::default_options()));
  // 12. Let compileOptions be a copy of the default options with the ignore case property set to
  //     options["ignoreCase"].
  pattern::Options compile_options = pattern::default_options();
  compile_options.ignore_case = options.ignore_case;
  // 13. If the result of running protocol component matches a special scheme given urlPattern's
  //     protocol component is true, then: let pathCompileOptions be a copy of the pathname
  //     options with the ignore case property set to options["ignoreCase"], and compile the
  //     pathname with canonicalize a pathname.
  if (TRY(pattern::protocol_component_matches_special_scheme(impl->protocol))) {
    pattern::Options path_compile_options = pattern::pathname_options();
    path_compile_options.ignore_case = options.ignore_case;
    TRY(compile(impl->pathname, *processed_init.pathname, pattern::canonicalize_pathname,
                path_compile_options));
  } else {
    // 14. Otherwise compile it with canonicalize an opaque pathname and compileOptions.
    TRY(compile(impl->pathname, *processed_init.pathname, pattern::canonicalize_opaque_pathname,
                compile_options));
  }
  // 15. Set urlPattern's search component (canonicalize a search, compileOptions).
  TRY(compile(impl->search, *processed_init.search, pattern::canonicalize_search, compile_options));
  // 16. Set urlPattern's hash component (canonicalize a hash, compileOptions).
  TRY(compile(impl->hash, *processed_init.hash, pattern::canonicalize_hash, compile_options));
  // 17. Return urlPattern.
  return URLPattern(std::move(impl));
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match
Result<std::optional<URLPatternResult>> URLPattern::exec(
    const URLPatternInput& input, std::optional<std::string> base_url) const {
  using NoMatch = std::optional<URLPatternResult>;
  // 1-8. Let protocol, username, password, hostname, port, pathname, search and hash be the empty
  //      string.
  std::array<std::string, 8> values;
  auto& [protocol, username, password, hostname, port, pathname, search, hash] = values;
  // 9. Let inputs be an empty list.
  // 10. Append input to inputs.
  URLPatternResult result;
  result.inputs.push_back(input);
  // 11. If input is a URLPatternInit then:
  if (const auto* init = std::get_if<URLPatternInit>(&input)) {
    // 1. If baseURLString was given, throw a TypeError.
    if (base_url) return base::fail("a base URL cannot accompany a dictionary input");
    // 2. Let applyResult be the result of process a URLPatternInit given input, "url", protocol,
    //    username, password, hostname, port, pathname, search, and hash. If this throws an
    //    exception, catch it, and return null.
    URLPatternInit defaults{"", "", "", "", "", "", "", "", std::nullopt};
    auto apply_result = pattern::process_init(*init, pattern::InitType::Url, defaults);
    if (!apply_result) return NoMatch{};
    // 3-10. Set each value to applyResult's member.
    protocol = apply_result->protocol.value_or("");
    username = apply_result->username.value_or("");
    password = apply_result->password.value_or("");
    hostname = apply_result->hostname.value_or("");
    port = apply_result->port.value_or("");
    pathname = apply_result->pathname.value_or("");
    search = apply_result->search.value_or("");
    hash = apply_result->hash.value_or("");
  } else {
    // 12. Otherwise:
    // 1. Let url be input.
    // 2. If input is a USVString:
    // 1. Let baseURL be null.
    std::optional<Url> base;
    // 2. If baseURLString was given, then:
    if (base_url) {
      // 1. Set baseURL to the result of running the basic URL parser on baseURLString.
      auto parsed_base = url::parse(*base_url);
      // 2. If baseURL is failure, return null.
      if (!parsed_base) return NoMatch{};
      base = std::move(*parsed_base);
      // 3. Append baseURLString to inputs.
      result.inputs.push_back(*base_url);
    }
    // 3. Set url to the result of running the basic URL parser on input with baseURL.
    auto url = url::parse(std::get<std::string>(input), base ? &*base : nullptr);
    // 4. If url is failure, return null.
    if (!url) return NoMatch{};
    // 3-10. Take each value from url.
    protocol = url->scheme;
    username = url->username;
    password = url->password;
    hostname = url->host.value_or("");
    port = url->port ? std::to_string(*url->port) : std::string();
    pathname = pattern::serialize_path(*url);
    search = url->query.value_or("");
    hash = url->fragment.value_or("");
  }
  // 13-20. Let each exec result be RegExpBuiltinExec(component's regular expression, value).
  // 21. If any of them is null, return null.
  auto components = impl_->components();
  std::array<URLPatternComponentResult*, 8> targets = {
      &result.protocol, &result.username, &result.password, &result.hostname,
      &result.port,     &result.pathname, &result.search,   &result.hash};
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto exec_result = TRY(components[i]->exec(values[i]));
    if (!exec_result) return NoMatch{};
    // 22-31. Set each member of result to the result of creating a component match result.
    *targets[i] = create_component_match_result(*components[i], values[i], std::move(*exec_result));
  }
  // 32. Return result.
  return NoMatch(std::move(result));
}

// https://urlpattern.spec.whatwg.org/#dom-urlpattern-test
Result<bool> URLPattern::test(const URLPatternInput& input,
                              std::optional<std::string> base_url) const {
  // 1. Let result be the result of match given this's associated URL pattern, input, and
  //    baseURL if given.
  auto result = TRY(exec(input, std::move(base_url)));
  // 2. If result is null, return false. 3. Return true.
  return result.has_value();
}

const std::string& URLPattern::protocol() const { return impl_->protocol.pattern_string; }
const std::string& URLPattern::username() const { return impl_->username.pattern_string; }
const std::string& URLPattern::password() const { return impl_->password.pattern_string; }
const std::string& URLPattern::hostname() const { return impl_->hostname.pattern_string; }
const std::string& URLPattern::port() const { return impl_->port.pattern_string; }
const std::string& URLPattern::pathname() const { return impl_->pathname.pattern_string; }
const std::string& URLPattern::search() const { return impl_->search.pattern_string; }
const std::string& URLPattern::hash() const { return impl_->hash.pattern_string; }

// https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
bool URLPattern::has_regexp_groups() const {
  for (const Component* component : impl_->components())
    if (component->has_regexp_groups) return true;
  return false;
}

URLPattern::URLPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
URLPattern::URLPattern(URLPattern&&) noexcept = default;
URLPattern& URLPattern::operator=(URLPattern&&) noexcept = default;
URLPattern::~URLPattern() = default;

}  // namespace url
