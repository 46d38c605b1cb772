// The panel's access policy, as the program and the page side decide it.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "manifest/access_policy.h"
#include "platform/channel/core_permissions.h"
#include "policy/policy.h"
#include "policy/wire.h"

namespace {

using policy::admits;
using policy::Caller;

const policy::AccessPolicy& panel() {
  static const policy::AccessPolicy built =
      manifest::build_access_policy("https://panel.orvel.example", "https://*.orvel.example");
  return built;
}

Caller remote(std::string url, std::string window = "main") {
  return {.window_label = std::move(window), .webview_label = "main", .origin = {false, url}};
}

Caller local(std::string window = "main") {
  return {.window_label = std::move(window),
          .webview_label = "main",
          .origin = policy::Origin::from_serialized("app://localhost")};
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
      {remote("app://localhost/"), false},
      {remote("https://panel.orvel.example/", "Main"), false},
      {remote("https://panel.orvel.example/", "main "), false},
      {remote("https://panel.orvel.example/", "other"), false},
      {remote("https://panel.orvel.example/", ""), false},
      {local("settings"), false},
  };
  for (const Case& c : cases) {
    for (const char* command : {"tts_available", "orvel_update_begin", "core:event.listen"}) {
      EXPECT_EQ(admits(panel(), command, c.caller), c.admitted)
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
    EXPECT_EQ(admits(panel(), c.command, remote("https://panel.orvel.example/")), c.admitted)
        << "\"" << c.command << "\"";
    EXPECT_EQ(admits(panel(), c.command, local()), c.admitted) << "\"" << c.command << "\"";
  }
}

TEST(Policy, GrantsNoLayerCommandThatNothingAnswers) {
  const auto answered = platform::core_commands();
  for (const auto& [command, grants] : panel().allowed) {
    if (command.starts_with("core:")) {
      EXPECT_NE(std::find(answered.begin(), answered.end(), command), answered.end()) << command;
    }
  }
}

// One permission allowing and one denying each command of the table, named after it.
TEST(Policy, ProgramPermissionsAllowOrDenyOneCommandEach) {
  std::set<std::string> identifiers;
  for (const auto& permission : manifest::program_permissions()) {
    const bool allow = permission.identifier.starts_with("allow-");
    const auto& named = allow ? permission.allow : permission.deny;
    const auto& empty = allow ? permission.deny : permission.allow;
    ASSERT_EQ(named.size(), 1u) << permission.identifier;
    EXPECT_TRUE(empty.empty()) << permission.identifier;
    std::string hyphenated = named[0];
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    EXPECT_EQ(permission.identifier, (allow ? "allow-" : "deny-") + hyphenated);
    EXPECT_TRUE(identifiers.insert(permission.identifier).second) << permission.identifier;
  }
  for (std::string_view command : commands::command_names()) {
    std::string hyphenated(command);
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    EXPECT_TRUE(identifiers.contains("allow-" + hyphenated)) << command;
    EXPECT_TRUE(identifiers.contains("deny-" + hyphenated)) << command;
  }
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
  const policy::AccessPolicy configured = manifest::build_access_policy();
  EXPECT_TRUE(admits(configured, "tts_available", remote(ORVEL_PANEL_URL)));
  EXPECT_TRUE(admits(configured, "tts_available", local()));
  EXPECT_FALSE(admits(configured, "tts_available", remote("https://other.test/")));
}

// Callers x commands -> verdict, asked of the program's table and of the table the page side
// receives: both must give each row's verdict. A command the policy grants is admitted exactly
// where the row says; one it does not grant nowhere.
TEST(Policy, TheProgramAndThePageSideGiveTheTablesVerdicts) {
  const struct {
    const char* window;
    const char* origin;  // serialized, as the page side reports it
    bool admitted;
  } callers[] = {
      {"main", "https://panel.orvel.example", true},
      {"main", "https://a.b.orvel.example", true},
      {"main", "app://localhost", true},
      {"main", "https://orvel.example", false},
      {"main", "http://panel.orvel.example", false},
      {"main", "https://evilorvel.example", false},
      {"main", "https://panel.orvel.example:8443", false},
      {"main", "null", false},
      {"main", "", false},
      {"other", "https://panel.orvel.example", false},
      {"other", "app://localhost", false},
      {"main2", "https://panel.orvel.example", false},
      {"", "app://localhost", false},
  };
  const struct {
    const char* command;
    bool granted;
  } commands[] = {
      {"tts_available", true},      {"orvel_update_chunk", true},
      {"core:app.name", true},      {"core:event.listen", true},
      {"core:window.close", false}, {"TTS_available", false},
      {"tts_available ", false},    {"", false},
  };
  GVariant* wire = g_variant_ref_sink(policy::to_variant(panel()));
  const auto received = policy::from_variant(wire);
  g_variant_unref(wire);
  ASSERT_TRUE(received) << received.error();
  for (const auto& caller : callers) {
    const Caller asking{caller.window, caller.window,
                        policy::Origin::from_serialized(caller.origin)};
    for (const auto& command : commands) {
      const bool verdict = caller.admitted && command.granted;
      EXPECT_EQ(admits(panel(), command.command, asking), verdict)
          << "program: " << command.command << " / " << caller.window << " / " << caller.origin;
      EXPECT_EQ(admits(*received, command.command, asking), verdict)
          << "page side: " << command.command << " / " << caller.window << " / " << caller.origin;
    }
  }
}

// Answers are remembered per pattern for the origin that last called: a policy made after
// another was freed, perhaps in the same memory, must still give answers of its own.
TEST(Policy, APolicyMadeAfterAnotherGivesItsOwnAnswers) {
  for (int round = 0; round < 20; ++round) {
    const std::string mine = round % 2 ? "https://a.example" : "https://b.example";
    const std::string other = round % 2 ? "https://b.example" : "https://a.example";
    const policy::AccessPolicy built = manifest::build_access_policy(mine, mine);
    for (int call = 0; call < 2; ++call) {
      EXPECT_TRUE(admits(built, "tts_speak", remote(mine + "/"))) << round;
      EXPECT_FALSE(admits(built, "tts_speak", remote(other + "/"))) << round;
    }
  }
}

}  // namespace
