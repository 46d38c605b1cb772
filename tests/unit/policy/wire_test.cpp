// The page side judges calls with the policy the layer hands it: for every caller it must come
// to the layer's own decision, or a refused call would leave the page's process (or an admitted
// one never would).
#include "policy/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/access_policy.h"
#include "policy/policy.h"
#include "platform/channel/page_extension.h"

namespace {

struct Judged {
  bool layer, page;
};

Judged judge(const platform::AccessPolicy& policy, const std::string& command,
             const std::string& window, const std::string& origin) {
  GVariant* data = g_variant_ref_sink(platform::page_side_data(policy, true));
  auto page_policy = page::PagePolicy::from_variant(data);
  g_variant_unref(data);
  EXPECT_TRUE(page_policy) << page_policy.error();
  std::vector<bool> in_window(page_policy->grant_count(), false);
  for (guint32 index : platform::grants_in_window(policy, window)) in_window.at(index) = true;

  const bool local = origin == "app://localhost";
  const platform::Caller caller{window, window, {local, local ? "" : origin}};
  return {platform::admits(policy, command, caller),
          page_policy->admits(command, origin, in_window)};
}

TEST(PagePolicy, AgreesWithTheLayerOnThePanelPolicy) {
  const auto policy =
      manifest::build_access_policy("https://panel.orvel.example", "https://*.orvel.example");
  const std::vector<std::string> commands = {"tts_available",
                                             "orvel_update_chunk",
                                             "core:app.name",
                                             "core:event.listen",
                                             "core:window.close",
                                             "TTS_available",
                                             ""};
  const std::vector<std::string> windows = {"main", "other", "main2", ""};
  const std::vector<std::string> origins = {"https://panel.orvel.example",
                                            "https://a.b.orvel.example",
                                            "https://orvel.example",
                                            "http://panel.orvel.example",
                                            "https://evilorvel.example",
                                            "https://panel.orvel.example:8443",
                                            "app://localhost",
                                            "null",
                                            ""};
  int admitted = 0;
  for (const auto& command : commands) {
    for (const auto& window : windows) {
      for (const auto& origin : origins) {
        const Judged judged = judge(policy, command, window, origin);
        EXPECT_EQ(judged.page, judged.layer) << command << " / " << window << " / " << origin;
        admitted += judged.layer;
      }
    }
  }
  // The table does reach both answers.
  EXPECT_GT(admitted, 0);
}

TEST(PagePolicy, ADenialWinsAsInTheLayer) {
  auto pattern = url::URLPattern::create(std::string("https://*.example/*"));
  ASSERT_TRUE(pattern);
  auto shared = std::make_shared<const url::URLPattern>(std::move(*pattern));
  platform::Grant anywhere;
  anywhere.context = {.local = false, .pattern = shared};
  anywhere.windows = {"*"};
  platform::Grant local;
  local.context = {.local = true, .pattern = nullptr};
  local.windows = {"main"};
  auto narrow = url::URLPattern::create(std::string("https://bad.example/*"));
  ASSERT_TRUE(narrow);
  platform::Grant bad;
  bad.context = {.local = false,
                 .pattern = std::make_shared<const url::URLPattern>(std::move(*narrow))};
  bad.windows = {"m?in"};

  platform::AccessPolicy policy;
  policy.allowed["run"] = {anywhere, local};
  policy.denied["run"] = {bad};
  const struct {
    const char* window;
    const char* origin;
  } cases[] = {{"main", "https://good.example"},
               {"main", "https://bad.example"},
               {"other", "https://bad.example"},
               {"main", "app://localhost"},
               {"other", "app://localhost"}};
  for (const auto& c : cases) {
    const Judged judged = judge(policy, "run", c.window, c.origin);
    EXPECT_EQ(judged.page, judged.layer) << c.window << " / " << c.origin;
  }
  EXPECT_FALSE(judge(policy, "run", "main", "https://bad.example").page);
  EXPECT_TRUE(judge(policy, "run", "other", "https://bad.example").page);
}

TEST(PagePolicy, DataThatDescribesNoPolicyIsRefused) {
  for (const char* text : {"{'channel.interface': <true>}",
                           "{'channel.local-origin': <'app://localhost'>, 'channel.grants': "
                           "<[(false, ['https'])]>, 'channel.commands': <@a{s(auau)} {}>}",
                           "{'channel.local-origin': <'app://localhost'>, 'channel.grants': "
                           "<@a(bas) []>, 'channel.commands': <{'x': ([uint32 3], @au [])}>}"}) {
    GVariant* data = g_variant_ref_sink(g_variant_new_parsed(text));
    EXPECT_FALSE(page::PagePolicy::from_variant(data)) << text;
    g_variant_unref(data);
  }
}

}  // namespace
