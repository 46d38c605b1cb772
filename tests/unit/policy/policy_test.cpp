// The panel's access policy, through the layer's decision.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "manifest/access_policy.h"
#include "policy/policy.h"
#include "platform/channel/core_permissions.h"

namespace {

using platform::admits;
using platform::Caller;

const platform::AccessPolicy& policy() {
  static const platform::AccessPolicy built =
      manifest::build_access_policy("https://panel.orvel.example", "https://*.orvel.example");
  return built;
}

Caller remote(std::string url, std::string window = "main") {
  return {.window_label = std::move(window), .webview_label = "main", .origin = {false, url}};
}

Caller local(std::string window = "main") {
  return {.window_label = std::move(window),
          .webview_label = "main",
          .origin = {true, "orvel://localhost/"}};
}

TEST(Policy, AdmitsThePanelAndNothingElse) {
  struct Case {
    Caller caller;
    bool admitted;
  } cases[] = {
      {remote("https://panel.orvel.example/app/whiteboard?standalone=1"), true},
      {remote("https://panel.orvel.example"), true},
      {remote("https://panel.orvel.example/"), true},
      {remote("https://panel.orvel.example/a/b/c?x=1&y=2#part"), true},
      {remote("https://PANEL.Orvel.Example/app"), true},
      {remote("https://www.orvel.example/"), true},
      {remote("https://a.b.orvel.example/deep?q#f"), true},
      {remote("https://panel.orvel.example:443/"), true},
      // The patterns name no port, so only the default one matches.
      {remote("https://panel.orvel.example:8443/"), false},
      {remote("https://www.orvel.example:8443/"), false},
      {local(), true},
      {remote("http://panel.orvel.example/app/whiteboard"), false},
      {remote("wss://panel.orvel.example/"), false},
      {remote("https://orvel.example/"), false},
      {remote("https://evilorvel.example/"), false},
      {remote("https://panel.orvel.example.evil.test/"), false},
      {remote("https://orvel.example.evil.test/"), false},
      {remote("https://other.test/"), false},
      {remote("https://panel.orvel.example@evil.test/"), false},
      {remote("https://panel.orvel.example:443@evil.test/"), false},
      {remote("https://evil.test/#@panel.orvel.example"), false},
      {remote("https://evil.test/?panel.orvel.example"), false},
      {remote("not a url"), false},
      {remote(""), false},
      // A remote page whose address claims the app-local origin is still remote.
      {remote("orvel://localhost/"), false},
      {remote("https://panel.orvel.example/", "Main"), false},
      {remote("https://panel.orvel.example/", "main "), false},
      {remote("https://panel.orvel.example/", "other"), false},
      {remote("https://panel.orvel.example/", ""), false},
      {local("settings"), false},
  };
  for (const Case& c : cases) {
    for (const char* command : {"tts_available", "orvel_update_begin", "core:event.listen"}) {
      EXPECT_EQ(admits(policy(), command, c.caller), c.admitted)
          << command << " from " << (c.caller.origin.local ? "local" : c.caller.origin.url)
          << " in window \"" << c.caller.window_label << "\"";
    }
  }
}

TEST(Policy, AdmitsOnlyTheGrantedCommands) {
  struct Case {
    std::string command;
    bool admitted;
  } cases[] = {
      {"tts_available", true},
      {"tts_speak", true},
      {"tts_stop", true},
      {"orvel_update_begin", true},
      {"orvel_update_chunk", true},
      {"orvel_update_install", true},
      {"core:event.listen", true},
      {"core:event.unlisten", true},
      {"core:app.version", true},
      {"core:path.resolve_directory", true},
      {"core:window.internal_toggle_maximize", true},
      {"core:webview.internal_toggle_devtools", true},
      {"core:window.close", false},
      {"core:window.set_title", false},
      // Names of the layer's areas that no command of the layer answers.
      {"core:window.outer_size", false},
      {"core:event.emit_to", false},
      {"core:resources.close", false},
      {"core:path.join", false},
      {"tts_speek", false},
      {"TTS_SPEAK", false},
      {"tts_Speak", false},
      {"tts_speak ", false},
      {" tts_speak", false},
      {std::string("tts_speak\0", 10), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admits(policy(), c.command, remote("https://panel.orvel.example/")), c.admitted)
        << "\"" << c.command << "\"";
    EXPECT_EQ(admits(policy(), c.command, local()), c.admitted) << "\"" << c.command << "\"";
  }
}

TEST(Policy, EveryCommandHasTheSameThreeGrants) {
  std::set<std::string> expected = {"tts_available",      "tts_speak",
                                    "tts_stop",           "orvel_update_begin",
                                    "orvel_update_chunk", "orvel_update_install"};
  for (const auto& set : platform::core_default_sets())
    expected.insert(set.commands.begin(), set.commands.end());

  std::set<std::string> granted;
  for (const auto& [command, grants] : policy().allowed) {
    granted.insert(command);
    ASSERT_EQ(grants.size(), 3u) << command;
    EXPECT_TRUE(grants[0].context.local) << command;
    EXPECT_FALSE(grants[1].context.local) << command;
    EXPECT_FALSE(grants[2].context.local) << command;
    EXPECT_NE(grants[1].context.pattern, nullptr) << command;
    EXPECT_NE(grants[2].context.pattern, nullptr) << command;
    for (const auto& grant : grants) {
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(grant.webviews.empty()) << command;
    }
  }
  EXPECT_EQ(granted, expected);
  EXPECT_TRUE(policy().denied.empty());
}

TEST(Policy, GrantsNoLayerCommandThatNothingAnswers) {
  const auto answered = platform::core_commands();
  for (const auto& [command, grants] : policy().allowed) {
    if (command.starts_with("core:")) {
      EXPECT_NE(std::find(answered.begin(), answered.end(), command), answered.end()) << command;
    }
  }
}

TEST(Policy, NamesTheNineDefaultSets) {
  std::set<std::string> names;
  for (const auto& set : platform::core_default_sets()) names.emplace(set.identifier);
  EXPECT_EQ(names, (std::set<std::string>{
                       "core:app:default", "core:event:default", "core:image:default",
                       "core:menu:default", "core:path:default", "core:resources:default",
                       "core:tray:default", "core:webview:default", "core:window:default"}));
}

TEST(Policy, ProgramPermissionsAllowOrDenyOneCommandEach) {
  const auto permissions = manifest::program_permissions();
  ASSERT_EQ(permissions.size(), 12u);
  std::set<std::string> identifiers;
  for (const auto& permission : permissions) {
    identifiers.insert(permission.identifier);
    const bool allow = permission.identifier.starts_with("allow-");
    const auto& named = allow ? permission.allow : permission.deny;
    const auto& empty = allow ? permission.deny : permission.allow;
    ASSERT_EQ(named.size(), 1u) << permission.identifier;
    EXPECT_TRUE(empty.empty()) << permission.identifier;
    std::string hyphenated = named[0];
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    EXPECT_EQ(permission.identifier, (allow ? "allow-" : "deny-") + hyphenated);
  }
  EXPECT_EQ(identifiers.size(), 12u);
  EXPECT_TRUE(identifiers.contains("allow-orvel-update-begin"));
  EXPECT_TRUE(identifiers.contains("deny-tts-stop"));
}

TEST(Policy, BadOriginSettingGrantsNoRemotePage) {
  const auto broken = manifest::build_access_policy("https://panel.orvel.example", "https://[");
  EXPECT_TRUE(admits(broken, "tts_available", remote("https://panel.orvel.example/")));
  EXPECT_FALSE(admits(broken, "tts_available", remote("https://www.orvel.example/")));
  EXPECT_FALSE(admits(broken, "tts_available", remote("https://[/")));
  EXPECT_TRUE(admits(broken, "tts_available", local()));
  EXPECT_EQ(broken.allowed.at("tts_available").size(), 2u);
}

// The build settings agree: the panel address lies inside the configured origin patterns.
TEST(Policy, BuildSettingsAdmitThePanelAddress) {
  const platform::AccessPolicy configured = manifest::build_access_policy();
  EXPECT_TRUE(admits(configured, "tts_available", remote(ORVEL_PANEL_URL)));
  EXPECT_TRUE(admits(configured, "tts_available", local()));
  EXPECT_FALSE(admits(configured, "tts_available", remote("https://other.test/")));
}

// Answers are remembered per pattern for the origin that last called: a policy made after
// another was freed, perhaps in the same memory, must still give answers of its own.
TEST(Policy, APolicyMadeAfterAnotherGivesItsOwnAnswers) {
  for (int round = 0; round < 20; ++round) {
    const std::string mine = round % 2 ? "https://a.example" : "https://b.example";
    const std::string other = round % 2 ? "https://b.example" : "https://a.example";
    const platform::AccessPolicy built = manifest::build_access_policy(mine, mine);
    for (int call = 0; call < 2; ++call) {
      EXPECT_TRUE(admits(built, "tts_speak", remote(mine + "/"))) << round;
      EXPECT_FALSE(admits(built, "tts_speak", remote(other + "/"))) << round;
    }
  }
}

}  // namespace
