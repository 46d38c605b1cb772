// Grants of tts_speak in the window "main", for the guards' unit tables: local with no pattern,
// remote with one, and the panel's own policy made of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "policy/policy.h"

namespace platform_test {

// Filled field by field: GCC 12 warns falsely about a braced list of grants holding shared_ptrs.
inline policy::Grant grant(const char* remote_pattern) {
  policy::Grant grant;
  grant.windows = {"main"};
  if (remote_pattern) {
    auto created = url::URLPattern::create(std::string(remote_pattern));
    EXPECT_TRUE(created.ok()) << remote_pattern;
    grant.context.local = false;
    grant.context.pattern = std::make_shared<const url::URLPattern>(std::move(*created));
  }
  return grant;
}

// The app's own pages, the panel's host and every host of the product's domain.
inline policy::AccessPolicy panel_policy() {
  policy::AccessPolicy policy;
  auto& grants = policy.allowed["tts_speak"];
  grants.push_back(grant(nullptr));
  grants.push_back(grant("https://panel.orvel.example"));
  grants.push_back(grant("https://*.orvel.example"));
  return policy;
}

}  // namespace platform_test
