// The policy the page side receives is the program's: the same grants, windows and denials.
#include "policy/wire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "policy/policy.h"

namespace {

std::shared_ptr<const url::URLPattern> pattern(const char* text) {
  auto created = url::URLPattern::create(std::string(text));
  EXPECT_TRUE(created) << text;
  return std::make_shared<const url::URLPattern>(std::move(*created));
}

policy::AccessPolicy received(const policy::AccessPolicy& sent) {
  GVariant* data = g_variant_ref_sink(policy::to_variant(sent));
  auto policy = policy::from_variant(data);
  g_variant_unref(data);
  EXPECT_TRUE(policy) << policy.error();
  return policy ? std::move(*policy) : policy::AccessPolicy{};
}

TEST(PolicyWire, ADenialAndWindowGlobsTravel) {
  policy::Grant anywhere;
  anywhere.context = {.local = false, .pattern = pattern("https://*.example/*")};
  anywhere.windows = {"*"};
  policy::Grant local;
  local.context = {.local = true, .pattern = nullptr};
  local.windows = {"main"};
  policy::Grant bad;
  bad.context = {.local = false, .pattern = pattern("https://bad.example/*")};
  bad.windows = {"m?in"};

  policy::AccessPolicy sent;
  sent.allowed["run"] = {anywhere, local};
  sent.denied["run"] = {bad};
  const policy::AccessPolicy page = received(sent);
  const struct {
    const char* window;
    const char* origin;
    bool admitted;
  } cases[] = {{"main", "https://good.example", true}, {"main", "https://bad.example", false},
               {"other", "https://bad.example", true}, {"main", "app://localhost", true},
               {"other", "app://localhost", false},    {"main", "https://bad.test", false}};
  for (const auto& c : cases) {
    const policy::Caller caller{c.window, c.window, policy::Origin::from_serialized(c.origin)};
    EXPECT_EQ(policy::admits(sent, "run", caller), c.admitted) << c.window << " / " << c.origin;
    EXPECT_EQ(policy::admits(page, "run", caller), c.admitted) << c.window << " / " << c.origin;
    EXPECT_FALSE(policy::admits(page, "walk", caller));
  }
}

TEST(PolicyWire, DataThatDescribesNoPolicyIsRefused) {
  for (const char* text :
       {"{'channel.interface': <true>}", "([(false, ['https'], ['main'])], @a{s(auau)} {})",
        "(@a(basas) [], {'x': ([uint32 3], @au [])})",
        "([(false, ['https', '', '', '[', '', '*', '*', '*'], ['main'])], @a{s(auau)} {})"}) {
    GVariant* data = g_variant_ref_sink(g_variant_new_parsed(text));
    EXPECT_FALSE(policy::from_variant(data)) << text;
    g_variant_unref(data);
  }
  EXPECT_FALSE(policy::from_variant(nullptr));
}

}  // namespace
