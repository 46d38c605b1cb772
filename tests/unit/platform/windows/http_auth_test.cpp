// Which origins may raise a sign-in prompt: the remote documents the policy admits, no other.
#include "platform/windows/http_auth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "policy_grants.h"

namespace {

using platform_test::panel_policy;

// Scheme, host and port all count: plain http and port 8443 are refused for a host that may
// otherwise prompt. Subdomains of any depth shown here pass, but not the bare domain, and
// "evilorvel.example" would slip through a suffix comparison that ignored the dot.
TEST(SignInPrompts, OnlyThePolicysRemoteOriginsMayPrompt) {
  const policy::AccessPolicy policy = panel_policy();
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
    EXPECT_EQ(platform::may_prompt_for_sign_in(policy, "main", c.origin), c.prompts) << c.origin;
  }
  // A default policy admits nothing, not even the origin accepted above.
  EXPECT_FALSE(platform::may_prompt_for_sign_in(policy::AccessPolicy{}, "main",
                                                "https://panel.orvel.example"));
}

}  // namespace
