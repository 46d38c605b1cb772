// Which origins may raise a sign-in prompt: those the policy's remote grants admit, no other.
#include "platform/windows/http_auth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Filled field by field: GCC 12 warns falsely about a braced list of grants holding shared_ptrs.
platform::Grant grant(const char* remote_pattern) {
  platform::Grant grant;
  grant.windows = {"main"};
  if (remote_pattern) {
    auto created = url::URLPattern::create(std::string(remote_pattern));
    EXPECT_TRUE(created.ok()) << remote_pattern;
    grant.context.local = false;
    grant.context.pattern = std::make_shared<const url::URLPattern>(std::move(*created));
  }
  return grant;
}

TEST(SignInPrompts, OnlyThePolicysRemoteOriginsMayPrompt) {
  platform::AccessPolicy policy;
  auto& grants = policy.allowed["tts_speak"];
  grants.push_back(grant(nullptr));
  grants.push_back(grant("https://panel.orvel.example"));
  grants.push_back(grant("https://*.orvel.example"));
  const struct {
    const char* origin;
    bool prompts;
  } cases[] = {
      {"https://panel.orvel.example", true},
      {"https://a.b.orvel.example", true},
      {"https://orvel.example", false},
      {"http://panel.orvel.example", false},
      {"https://panel.orvel.example:8443", false},
      {"https://evilorvel.example", false},
      {"https://other.example", false},
      {"app://localhost", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::may_prompt_for_sign_in(policy, c.origin), c.prompts) << c.origin;
  }
  EXPECT_FALSE(
      platform::may_prompt_for_sign_in(platform::AccessPolicy{}, "https://panel.orvel.example"));
}

}  // namespace
