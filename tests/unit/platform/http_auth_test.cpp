// Which origins may raise a sign-in prompt: those the policy's remote grants admit, no other.
#include "platform/http_auth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<const url::URLPattern> pattern(const char* text) {
  auto created = url::URLPattern::create(std::string(text));
  EXPECT_TRUE(created.ok()) << text;
  return std::make_shared<const url::URLPattern>(std::move(*created));
}

TEST(SignInPrompts, OnlyThePolicysRemoteOriginsMayPrompt) {
  platform::AccessPolicy policy;
  const std::vector<platform::Grant> grants = {
      {{true, nullptr}, {"main"}, {}},
      {{false, pattern("https://panel.orvel.example")}, {"main"}, {}},
      {{false, pattern("https://*.orvel.example")}, {"main"}, {}},
  };
  policy.allowed["tts_speak"] = grants;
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
