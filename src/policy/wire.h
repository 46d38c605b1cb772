// The access policy as the page side holds it: the program's grants, each a place a call may come
// from (the app-local origin, or pages matching a URL pattern), and per command the grants that
// admit and that refuse it. Which grants apply in a window is the program's to say, once per
// page, since only it knows the window's label.
#pragma once

#include <glib.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url/url_pattern.h"

namespace page {

class PagePolicy {
 public:
  // From the initialization data's "channel.local-origin" (s), "channel.grants" (a(bas): app-local,
  // or a URL pattern given by its eight component pattern strings, protocol to hash), and
  // "channel.commands" (a{s(auau)}: command -> indices of the admitting and refusing grants).
  static base::Result<PagePolicy> from_variant(GVariant* data);

  // True when `command` is admitted from a document of `origin` (serialized, "null" when
  // opaque) in a window where exactly the grants `in_window` apply.
  bool admits(std::string_view command, std::string_view origin,
              const std::vector<bool>& in_window) const;

  std::size_t grant_count() const { return grants_.size(); }

 private:
  struct Grant {
    bool local = false;
    std::optional<url::URLPattern> pattern;  // remote grants only
  };
  struct Rule {
    std::vector<std::size_t> allowed, denied;
  };
  bool matches(std::size_t grant, std::string_view origin) const;
  bool tests(std::size_t grant, std::string_view origin) const;

  // Which grants the last origin asked about matches: a page calls from one origin at a time.
  mutable std::string matched_origin_;
  mutable std::vector<bool> matched_;

  std::string local_origin_;
  std::vector<Grant> grants_;
  std::map<std::string, Rule, std::less<>> commands_;
};

}  // namespace page
