// The registered invoke handler wired to the program's own handlers. PATH holds only an empty
// directory here, so `which` is not found and speech has no backend: no process is started.
#include <stdlib.h>

#include <glib.h>
#include <gtest/gtest.h>

#include "commands/command_table.h"

namespace {

using nlohmann::json;

struct Answered {
  bool handled = false;
  int count = 0;
  bool ok = false;
  std::string text;
};

Answered call(std::string command, platform::Payload payload) {
  Answered answered;
  platform::AppHandle app;
  app.manage<update::DownloadState>();
  platform::Invocation invocation{
      .command = std::move(command),
      .payload = std::move(payload),
      .responder = platform::Responder([&](bool ok, std::string text) {
        ++answered.count;
        answered.ok = ok;
        answered.text = std::move(text);
      }),
      .caller = {},
      .app = app,
  };
  answered.handled = commands::dispatch(invocation);
  // The first speech waits for the probe, which answers through the main loop.
  for (int i = 0; answered.handled && answered.count == 0 && i < 1000; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return answered;
}

TEST(Dispatch, ReachesTheProgramHandlers) {
  setenv("PATH", "/nonexistent", 1);
  struct Case {
    std::string command;
    platform::Payload payload;
    bool ok;
    std::string text;
  } cases[] = {
      {"tts_stop", json::object(), true, "null"},
      {"tts_speak", json{{"text", "hi"}}, false, "\"no tts backend: which is not installed\""},
      {"orvel_update_chunk", platform::Bytes{1}, false,
       json("invalid args `data` for command `orvel_update_chunk`: command orvel_update_chunk "
            "expected a value for key data but the IPC call used a bytes payload")
           .dump()},
      {"orvel_update_install", json::object(), false, "\"no download in progress\""},
  };
  for (Case& c : cases) {
    const Answered answered = call(c.command, std::move(c.payload));
    EXPECT_TRUE(answered.handled) << c.command;
    EXPECT_EQ(answered.count, 1) << c.command;
    EXPECT_EQ(answered.ok, c.ok) << c.command;
    EXPECT_EQ(answered.text, c.text) << c.command;
  }
  const Answered unknown = call("tts_speak ", json::object());
  EXPECT_FALSE(unknown.handled);
  EXPECT_EQ(unknown.count, 0);
}

}  // namespace
