// The URLPattern of the WHATWG URL Pattern Standard.
// https://urlpattern.spec.whatwg.org/
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "url/url.h"

namespace url {

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
struct URLPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
      base_url;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternoptions
struct URLPatternOptions {
  bool ignore_case = false;
};

using URLPatternInput = std::variant<std::string, URLPatternInit>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct URLPatternComponentResult {
  std::string input;
  // In the order the groups appear in the pattern; an unmatched optional group is absent.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct URLPatternResult {
  std::vector<URLPatternInput> inputs;
  URLPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class URLPattern {
 public:
  // https://urlpattern.spec.whatwg.org/#dom-urlpattern-urlpattern
  // A failure is the standard's TypeError, as a message.
  static Result<URLPattern> create(const URLPatternInput& input,
                                   std::optional<std::string> base_url = std::nullopt,
                                   URLPatternOptions options = {});

  // https://urlpattern.spec.whatwg.org/#dom-urlpattern-test
  // A TypeError (for example a base URL given with a dictionary input) is a failure; an input that
  // does not parse as a URL is simply no match.
  Result<bool> test(const URLPatternInput& input,
                    std::optional<std::string> base_url = std::nullopt) const;

  // https://urlpattern.spec.whatwg.org/#dom-urlpattern-exec
  Result<std::optional<URLPatternResult>> exec(
      const URLPatternInput& input, std::optional<std::string> base_url = std::nullopt) const;

  // Pattern strings of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

  URLPattern(URLPattern&&) noexcept;
  URLPattern& operator=(URLPattern&&) noexcept;
  ~URLPattern();

 private:
  struct Impl;
  explicit URLPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace url
