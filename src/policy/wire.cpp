/*
 * Turns an access policy into a GVariant and back. to_variant gathers the distinct grants into one
 * table and writes each command as two lists of indexes into it, allowed then denied. from_variant
 * rebuilds the table first, compiling the patterns, and then resolves the indexes; a single bad
 * grant or index fails the whole policy. Both directions must agree on the type strings and on the
 * order of the eight pattern components. A grant's web-view list is not carried, in keeping with
 * the matching code, which ignores it.
 */
#include "policy/wire.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "protocol/channel.h"

namespace policy {
namespace {

// Patterns are compared by pointer, not by text: two equal patterns compiled separately get two
// table entries, which costs space but does not change what is admitted.
bool same_grant(const Grant& a, const Grant& b) {
  return a.context.local == b.context.local && a.context.pattern == b.context.pattern &&
         a.windows == b.windows;
}

// The policy's grants in the order the wire numbers them: each distinct place and window list
// once, in the order the commands first name them.
std::vector<const Grant*> numbered_grants(const AccessPolicy& policy) {
  // Points into the policy, which must stay alive and unchanged while the numbers are in use. With
  // allowed a: [G1, G2], b: [G1] and denied a: [G3], the result is G1 = 0, G2 = 1, G3 = 2.
  std::vector<const Grant*> numbered;
  for (const auto* map : {&policy.allowed, &policy.denied}) {
    for (const auto& [command, grants] : *map) {
      for (const Grant& grant : grants) {
        if (std::none_of(numbered.begin(), numbered.end(),
                         [&](const Grant* known) { return same_grant(*known, grant); })) {
          numbered.push_back(&grant);
        }
      }
    }
  }
  return numbered;
}

GVariant* strings_variant(const std::vector<const std::string*>& strings) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string* text : strings) g_variant_builder_add(&list, "s", text->c_str());
  return g_variant_builder_end(&list);
}

GVariant* grants_variant(const std::vector<const Grant*>& grants) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(basas)"));
  for (const Grant* grant : grants) {
    std::vector<const std::string*> components;
    // A local grant is written with an empty component list; a remote one needs its eight in
    // exactly the order grant_of reads them back.
    if (const auto& pattern = grant->context.pattern; pattern && !grant->context.local) {
      components = {&pattern->protocol(), &pattern->username(), &pattern->password(),
                    &pattern->hostname(), &pattern->port(),     &pattern->pathname(),
                    &pattern->search(),   &pattern->hash()};
    }
    std::vector<const std::string*> windows;
    for (const std::string& window : grant->windows) windows.push_back(&window);
    // Each "@as" consumes the floating array built for it, so nothing is left to unref here.
    g_variant_builder_add(&list, "(b@as@as)", grant->context.local, strings_variant(components),
                          strings_variant(windows));
  }
  return g_variant_builder_end(&list);
}

GVariant* commands_variant(const AccessPolicy& policy, const std::vector<const Grant*>& numbered) {
  auto number_of = [&](const Grant& grant) {
    const auto at = std::find_if(numbered.begin(), numbered.end(),
                                 [&](const Grant* known) { return same_grant(*known, grant); });
    // A grant is found as long as `numbered` came from this same policy; otherwise the result
    // would be the table's length, an index that from_variant rejects.
    return static_cast<guint32>(at - numbered.begin());
  };
  // Merges both maps by command, so a command that is only denied still gets an entry, with an
  // empty allowed list.
  std::map<std::string, std::pair<std::vector<guint32>, std::vector<guint32>>, std::less<>> rules;
  for (const auto& [command, grants] : policy.allowed) {
    for (const Grant& grant : grants) rules[command].first.push_back(number_of(grant));
  }
  for (const auto& [command, grants] : policy.denied) {
    for (const Grant& grant : grants) rules[command].second.push_back(number_of(grant));
  }
  GVariantBuilder map;
  g_variant_builder_init(&map, G_VARIANT_TYPE("a{s(auau)}"));
  for (const auto& [command, lists] : rules) {
    GVariant* allowed = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, lists.first.data(),
                                                  lists.first.size(), sizeof(guint32));
    GVariant* denied = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, lists.second.data(),
                                                 lists.second.size(), sizeof(guint32));
    g_variant_builder_add(&map, "{s(@au@au)}", command.c_str(), allowed, denied);
  }
  return g_variant_builder_end(&map);
}

std::vector<std::string> strings_of(GVariantIter* iter) {
  std::vector<std::string> strings;
  // "&s" lends a pointer into the variant's own data; emplace_back makes the copy that outlives
  // it.
  const char* text = nullptr;
  while (g_variant_iter_next(iter, "&s", &text)) strings.emplace_back(text);
  return strings;
}

base::Result<Grant> grant_of(bool local, std::vector<std::string> parts,
                             std::vector<std::string> windows) {
  Grant grant;
  grant.context.local = local;
  grant.windows = std::move(windows);
  // A local grant leaves its pattern null, which context_matches never reads for local grants, and
  // any components sent with it are ignored.
  if (local) return grant;
  if (parts.size() != 8) return base::fail("a remote grant needs eight pattern components");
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
  if (!pattern) return base::fail("a grant's pattern does not compile: " + pattern.error());
  // Held by shared pointer so that every copy of the grant keeps the same pattern object;
  // pattern_matches remembers its results by that pointer.
  grant.context.pattern = std::make_shared<const url::URLPattern>(std::move(*pattern));
  return grant;
}

}  // namespace

// The result is a floating reference for the caller to sink. Both halves must be built from the
// same `numbered`, since the indexes mean nothing without that table.
GVariant* to_variant(const AccessPolicy& policy) {
  const auto numbered = numbered_grants(policy);
  return g_variant_new("(@a(basas)@a{s(auau)})", grants_variant(numbered),
                       commands_variant(policy, numbered));
}

base::Result<AccessPolicy> from_variant(GVariant* data) {
  // g_variant_get requires data that fits its format string, so a null or differently typed value
  // has to be turned away first.
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(protocol::kPolicyType))) {
    return base::fail("no access policy");
  }
  g_autoptr(GVariantIter) grant_iter = nullptr;
  g_autoptr(GVariantIter) command_iter = nullptr;
  g_variant_get(data, "(a(basas)a{s(auau)})", &grant_iter, &command_iter);

  // Each grant made once: the commands that name it share its pattern, as in the program.
  std::vector<Grant> grants;
  gboolean local = FALSE;
  GVariantIter *next_components = nullptr, *next_windows = nullptr;
  // g_variant_iter_next allocates fresh child iterators on each round; the g_autoptr locals take
  // them over so that the early return frees them too.
  while (g_variant_iter_next(grant_iter, "(basas)", &local, &next_components, &next_windows)) {
    g_autoptr(GVariantIter) components = next_components;
    g_autoptr(GVariantIter) windows = next_windows;
    auto grant = grant_of(local, strings_of(components), strings_of(windows));
    if (!grant) return base::fail(grant.error());
    grants.push_back(std::move(*grant));
  }

  AccessPolicy policy;
  const char* name = nullptr;
  GVariantIter *next_allowed = nullptr, *next_denied = nullptr;
  while (g_variant_iter_next(command_iter, "{&s(auau)}", &name, &next_allowed, &next_denied)) {
    g_autoptr(GVariantIter) allowed = next_allowed;
    g_autoptr(GVariantIter) denied = next_denied;
    // The pairs hold plain copies of the iterator pointers, and ownership stays with the two
    // locals above. A map gains a key only when an index is read, so an empty list leaves the
    // command absent from that map.
    for (auto [iter, map] : {std::pair{allowed, &policy.allowed}, {denied, &policy.denied}}) {
      guint32 index = 0;
      while (g_variant_iter_next(iter, "u", &index)) {
        // With three grants the valid indexes are 0 to 2, and 3 fails. Skipping a bad index
        // instead could lose a denial and so admit more than the policy meant.
        if (index >= grants.size())
          return base::fail("a command names a grant that does not exist");
        (*map)[name].push_back(grants[index]);
      }
    }
  }
  return policy;
}

}  // namespace policy
