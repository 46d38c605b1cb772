#include "policy/wire.h"

#include <algorithm>
#include <utility>

namespace page {

base::Result<PagePolicy> PagePolicy::from_variant(GVariant* data) {
  PagePolicy policy;
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) {
    return base::fail("no initialization data");
  }
  const char* local_origin = nullptr;
  if (!g_variant_lookup(data, "channel.local-origin", "&s", &local_origin)) {
    return base::fail("no channel.local-origin");
  }
  policy.local_origin_ = local_origin;

  g_autoptr(GVariant) grants =
      g_variant_lookup_value(data, "channel.grants", G_VARIANT_TYPE("a(bas)"));
  if (!grants) return base::fail("no channel.grants");
  GVariantIter grant_iter;
  g_variant_iter_init(&grant_iter, grants);
  gboolean local = FALSE;
  GVariantIter* next_components = nullptr;
  while (g_variant_iter_next(&grant_iter, "(bas)", &local, &next_components)) {
    g_autoptr(GVariantIter) components = next_components;
    Grant grant;
    grant.local = local;
    std::vector<std::string> parts;
    const char* part = nullptr;
    while (g_variant_iter_next(components, "&s", &part)) parts.emplace_back(part);
    if (!local) {
      if (parts.size() != 8) {
        return base::fail("a remote grant needs eight pattern components");
      }
      url::URLPatternInit init;
      init.protocol = parts[0];
      init.username = parts[1];
      init.password = parts[2];
      init.hostname = parts[3];
      init.port = parts[4];
      init.pathname = parts[5];
      init.search = parts[6];
      init.hash = parts[7];
      auto pattern = url::URLPattern::create(init);
      if (!pattern) {
        return base::fail("a grant's pattern does not compile: " + pattern.error());
      }
      grant.pattern.emplace(std::move(*pattern));
    }
    policy.grants_.push_back(std::move(grant));
  }

  g_autoptr(GVariant) commands =
      g_variant_lookup_value(data, "channel.commands", G_VARIANT_TYPE("a{s(auau)}"));
  if (!commands) return base::fail("no channel.commands");
  GVariantIter command_iter;
  g_variant_iter_init(&command_iter, commands);
  const char* name = nullptr;
  GVariantIter *next_allowed = nullptr, *next_denied = nullptr;
  bool in_range = true;
  while (g_variant_iter_next(&command_iter, "{&s(auau)}", &name, &next_allowed, &next_denied)) {
    g_autoptr(GVariantIter) allowed = next_allowed;
    g_autoptr(GVariantIter) denied = next_denied;
    Rule rule;
    guint32 index = 0;
    while (g_variant_iter_next(allowed, "u", &index)) rule.allowed.push_back(index);
    while (g_variant_iter_next(denied, "u", &index)) rule.denied.push_back(index);
    for (const auto* list : {&rule.allowed, &rule.denied}) {
      in_range = in_range && std::all_of(list->begin(), list->end(),
                                         [&](std::size_t i) { return i < policy.grants_.size(); });
    }
    policy.commands_.emplace(name, std::move(rule));
  }
  if (!in_range) return base::fail("a command names a grant that does not exist");
  return policy;
}

bool PagePolicy::matches(std::size_t index, std::string_view origin) const {
  if (matched_.empty() || matched_origin_ != origin) {
    matched_origin_ = origin;
    matched_.assign(grants_.size(), false);
    for (std::size_t i = 0; i < grants_.size(); ++i) matched_[i] = tests(i, origin);
  }
  return matched_[index];
}

bool PagePolicy::tests(std::size_t index, std::string_view origin) const {
  const Grant& grant = grants_[index];
  const bool local = origin == local_origin_;
  if (grant.local || local) return grant.local && local;
  // An origin the pattern cannot even test is no match.
  auto matched = grant.pattern->test(std::string(origin));
  return matched.ok() && *matched;
}

bool PagePolicy::admits(std::string_view command, std::string_view origin,
                        const std::vector<bool>& in_window) const {
  const auto rule = commands_.find(command);
  if (rule == commands_.end()) return false;
  auto applies = [&](std::size_t index) {
    return index < in_window.size() && in_window[index] && matches(index, origin);
  };
  if (std::any_of(rule->second.denied.begin(), rule->second.denied.end(), applies)) return false;
  return std::any_of(rule->second.allowed.begin(), rule->second.allowed.end(), applies);
}

}  // namespace page
