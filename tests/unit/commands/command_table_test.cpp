// The command table with recording handlers in place of speech and the update service: what each
// handler received, and the one answer the page got.
#include "commands/command_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

struct Recorder {
  std::vector<std::string> calls;
  // Each handler answers at once; the table still answers as the command's row says.
  commands::Handlers handlers{
      .tts_available =
          [this](std::function<void(bool)> done) {
            calls.push_back("available");
            done(true);
          },
      .tts_speak =
          [this](std::string text, std::optional<std::string> lang, float rate,
                 std::function<void(base::Result<void>)> done) {
            calls.push_back("speak " + text + " lang=" + (lang ? "\"" + *lang + "\"" : "none") +
                            " rate=" + std::to_string(rate));
            if (text == "fail") return done(base::fail("no tts backend"));
            done({});
          },
      .tts_stop = [this] { calls.push_back("stop"); },
      .update_begin = [this](update::DownloadState&, std::string_view filename,
                             std::uint64_t total) -> base::Result<std::string> {
        calls.push_back("begin " + std::string(filename) + " total=" + std::to_string(total));
        if (filename == "fail") return base::fail("bad installer name");
        return "/tmp/orvel-update/" + std::string(filename);
      },
      .update_chunk =
          [this](const platform::AppHandle&, update::DownloadState&, std::string data,
                 std::function<void(base::Result<std::uint64_t>)> done) {
            calls.push_back("chunk " + data);
            if (data == "fail") return done(base::fail("bad base64"));
            done(data == "max" ? UINT64_MAX : 3);
          },
      .update_install =
          [this](const platform::AppHandle&, update::DownloadState&,
                 const std::optional<std::string>& signature) -> base::Result<std::string> {
        calls.push_back("install signature=" + signature.value_or("none"));
        if (signature == "fail") return base::fail("size mismatch \xff");
        return std::string("/tmp/orvel-update/setup.deb");
      },
      .after_chunks = [](update::DownloadState&, std::function<void()> run) { run(); },
  };
};

struct Answer {
  bool ok = false;
  std::string text;
  friend bool operator==(const Answer&, const Answer&) = default;
};

struct Outcome {
  bool handled = false;
  std::vector<Answer> answers;
  std::vector<std::string> calls;
};

const platform::Bytes bytes{0x7b, 0x7d};

Outcome invoke(std::string command, platform::Payload payload, bool with_state = true) {
  Recorder recorder;
  Outcome outcome;
  platform::AppHandle app;
  if (with_state) app.manage<update::DownloadState>();
  platform::Invocation invocation{
      .command = std::move(command),
      .payload = std::move(payload),
      .responder = platform::Responder([&](bool ok, std::string text) {
        outcome.answers.push_back({ok, std::move(text)});
      }),
      .caller = {},
      .app = app,
  };
  outcome.handled = commands::dispatch_to(invocation, recorder.handlers);
  // A second answer after the table's own is dropped by the responder.
  if (outcome.handled) invocation.responder.resolve("\"late\"");
  outcome.calls = std::move(recorder.calls);
  return outcome;
}

std::string rejection(std::string_view key, std::string_view command, std::string_view reason) {
  return json("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
              "`: " + std::string(reason))
      .dump();
}

struct Case {
  std::string command;
  std::variant<std::string, platform::Bytes> payload;  // JSON text, or raw bytes
  Answer answer;
  std::vector<std::string> calls;
};

std::string describe(const Case& c) {
  return c.command + " with " +
         (c.payload.index() == 0 ? std::get<0>(c.payload) : std::string("raw bytes"));
}

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    platform::Payload payload = c.payload.index() == 0
                                    ? platform::Payload(json::parse(std::get<0>(c.payload)))
                                    : platform::Payload(std::get<1>(c.payload));
    const Outcome outcome = invoke(c.command, std::move(payload));
    EXPECT_TRUE(outcome.handled) << describe(c);
    ASSERT_EQ(outcome.answers.size(), 1u) << describe(c);
    EXPECT_EQ(outcome.answers[0].ok, c.answer.ok) << describe(c);
    EXPECT_EQ(outcome.answers[0].text, c.answer.text) << describe(c);
    EXPECT_EQ(outcome.calls, c.calls) << describe(c);
  }
}

const Answer null_answer{true, "null"};

TEST(CommandTable, SpeechCommands) {
  const std::string speak = "tts_speak";
  const auto bad = [&](std::string_view key, std::string_view reason) {
    return Answer{false, rejection(key, speak, reason)};
  };
  check({
      {"tts_available", "{}", {true, "true"}, {"available"}},
      {"tts_available", bytes, {true, "true"}, {"available"}},
      {"tts_available", "[1, 2]", {true, "true"}, {"available"}},
      {"tts_available", "null", {true, "true"}, {"available"}},
      {"tts_stop", "{}", null_answer, {"stop"}},
      {"tts_stop", bytes, null_answer, {"stop"}},
      {"tts_stop", "\"stop\"", null_answer, {"stop"}},

      {speak, R"({"text": "hi"})", null_answer, {"speak hi lang=none rate=1.000000"}},
      {speak,
       R"({"text": "hi", "rate": null, "lang": null})",
       null_answer,
       {"speak hi lang=none rate=1.000000"}},
      {speak, R"({"text": "hi", "rate": 7})", null_answer, {"speak hi lang=none rate=7.000000"}},
      {speak,
       R"({"text": "hi", "rate": 0.5, "lang": "fa-IR"})",
       null_answer,
       {"speak hi lang=\"fa-IR\" rate=0.500000"}},
      {speak, R"({"text": "", "lang": ""})", null_answer, {"speak  lang=\"\" rate=1.000000"}},
      {speak,
       R"({"text": "hi", "voice": "x", "TEXT": 1, "Rate": "fast"})",
       null_answer,
       {"speak hi lang=none rate=1.000000"}},
      {speak,
       R"({"text": "fail"})",
       {false, "\"no tts backend\""},
       {"speak fail lang=none rate=1.000000"}},

      {speak, "{}", bad("text", "command tts_speak missing required key text"), {}},
      {speak, R"({"Text": "hi"})", bad("text", "command tts_speak missing required key text"), {}},
      {speak, "[\"hi\"]", bad("text", "command tts_speak missing required key text"), {}},
      {speak, "\"hi\"", bad("text", "command tts_speak missing required key text"), {}},
      {speak, "null", bad("text", "command tts_speak missing required key text"), {}},
      {speak,
       bytes,
       bad("text",
           "command tts_speak expected a value for key text but the IPC call used a bytes payload"),
       {}},
      {speak, R"({"text": null})", bad("text", "invalid type: null, expected a string"), {}},
      {speak, R"({"text": 5})", bad("text", "invalid type: integer `5`, expected a string"), {}},
      {speak, R"({"text": ["hi"]})", bad("text", "invalid type: sequence, expected a string"), {}},
      // The first failing key is reported; later ones are not looked at.
      {speak,
       R"({"text": null, "rate": "fast"})",
       bad("text", "invalid type: null, expected a string"),
       {}},
      {speak,
       R"({"text": "hi", "rate": "fast"})",
       bad("rate", "invalid type: string, expected a number"),
       {}},
      {speak,
       R"({"text": "hi", "rate": true})",
       bad("rate", "invalid type: boolean `true`, expected a number"),
       {}},
      {speak,
       R"({"text": "hi", "rate": {}})",
       bad("rate", "invalid type: map, expected a number"),
       {}},
      {speak,
       R"({"text": "hi", "lang": 7})",
       bad("lang", "invalid type: integer `7`, expected a string"),
       {}},
      {speak,
       R"({"text": "hi", "lang": false, "rate": "x"})",
       bad("lang", "invalid type: boolean `false`, expected a string"),
       {}},
  });
}

TEST(CommandTable, UpdateCommands) {
  const std::string begin = "orvel_update_begin", chunk = "orvel_update_chunk",
                    install = "orvel_update_install";
  const auto bad = [](std::string_view command, std::string_view key, std::string_view reason) {
    return Answer{false, rejection(key, command, reason)};
  };
  const std::string not_integer = "expected a non-negative integer";
  check({
      {begin,
       R"({"filename": "setup.deb", "total": 10})",
       {true, "\"/tmp/orvel-update/setup.deb\""},
       {"begin setup.deb total=10"}},
      {begin,
       R"({"filename": "setup.deb"})",
       {true, "\"/tmp/orvel-update/setup.deb\""},
       {"begin setup.deb total=0"}},
      {begin,
       R"({"filename": "setup.deb", "total": null})",
       {true, "\"/tmp/orvel-update/setup.deb\""},
       {"begin setup.deb total=0"}},
      {begin,
       R"({"filename": "setup.deb", "total": 18446744073709551615})",
       {true, "\"/tmp/orvel-update/setup.deb\""},
       {"begin setup.deb total=18446744073709551615"}},
      // The answer is JSON text with the usual escapes.
      {begin,
       R"({"filename": "a \"b\" \\ c\n\u062a.deb"})",
       {true, R"("/tmp/orvel-update/a \"b\" \\ c\n)"
              "\u062a.deb\""},
       {"begin a \"b\" \\ c\n\u062a.deb total=0"}},
      {begin, R"({"filename": "fail"})", {false, "\"bad installer name\""}, {"begin fail total=0"}},
      {begin,
       R"({"filename": "setup.deb", "total": -1})",
       bad(begin, "total", "invalid value: integer `-1`, " + not_integer),
       {}},
      {begin,
       R"({"filename": "setup.deb", "total": 1.5})",
       bad(begin, "total", "invalid type: floating point `1.5`, " + not_integer),
       {}},
      {begin,
       R"({"filename": "setup.deb", "total": 18446744073709551616})",
       bad(begin, "total", "invalid type: floating point `1.8446744073709552e+19`, " + not_integer),
       {}},
      {begin,
       R"({"filename": "setup.deb", "total": "10"})",
       bad(begin, "total", "invalid type: string, " + not_integer),
       {}},
      {begin,
       R"({"total": -1})",
       bad(begin, "filename", "command orvel_update_begin missing required key filename"),
       {}},
      {begin,
       bytes,
       bad(begin, "filename",
           "command orvel_update_begin expected a value for key filename but the IPC call used a "
           "bytes payload"),
       {}},

      {chunk, R"({"data": "QUJD", "offset": 5})", {true, "3"}, {"chunk QUJD"}},
      {chunk, R"({"data": "max"})", {true, "18446744073709551615"}, {"chunk max"}},
      {chunk, R"({"data": "fail"})", {false, "\"bad base64\""}, {"chunk fail"}},
      {chunk, R"({"data": null})", bad(chunk, "data", "invalid type: null, expected a string"), {}},
      {chunk, "{}", bad(chunk, "data", "command orvel_update_chunk missing required key data"), {}},
      {chunk,
       bytes,
       bad(chunk, "data",
           "command orvel_update_chunk expected a value for key data but the IPC call used a "
           "bytes payload"),
       {}},

      {install, "{}", {true, "\"/tmp/orvel-update/setup.deb\""}, {"install signature=none"}},
      {install, bytes, {true, "\"/tmp/orvel-update/setup.deb\""}, {"install signature=none"}},
      {install, "[true]", {true, "\"/tmp/orvel-update/setup.deb\""}, {"install signature=none"}},
      {install,
       R"({"signature": "c2ln"})",
       {true, "\"/tmp/orvel-update/setup.deb\""},
       {"install signature=c2ln"}},
      {install,
       R"({"signature": 5})",
       {true, "\"/tmp/orvel-update/setup.deb\""},
       {"install signature=none"}},
      // Bytes that are not UTF-8 in a message reach the page as U+FFFD.
      {install,
       R"({"signature": "fail"})",
       {false, "\"size mismatch \ufffd\""},
       {"install signature=fail"}},
  });
}

TEST(CommandTable, ChunkDataArrivesWhole) {
  const std::string data(4 << 20, 'A');
  Recorder recorder;
  std::size_t received = 0;
  recorder.handlers.update_chunk = [&](const platform::AppHandle&, update::DownloadState&,
                                       std::string given,
                                       std::function<void(base::Result<std::uint64_t>)> done) {
    received = given == data ? given.size() : 0;
    done(received);
  };
  platform::AppHandle app;
  app.manage<update::DownloadState>();
  std::string answer;
  platform::Invocation invocation{
      .command = "orvel_update_chunk",
      .payload = json{{"data", data}},
      .responder = platform::Responder([&](bool, std::string text) { answer = std::move(text); }),
      .caller = {},
      .app = app,
  };
  ASSERT_TRUE(commands::dispatch_to(invocation, recorder.handlers));
  EXPECT_EQ(received, data.size());
  EXPECT_EQ(answer, std::to_string(data.size()));
}

TEST(CommandTable, UpdateCommandsWithoutRegisteredStateAreRejected) {
  for (const char* command : {"orvel_update_begin", "orvel_update_chunk", "orvel_update_install"}) {
    const Outcome outcome =
        invoke(command, json{{"filename", "a.deb"}, {"data", "QUJD"}}, /*with_state=*/false);
    EXPECT_TRUE(outcome.handled) << command;
    ASSERT_EQ(outcome.answers.size(), 1u) << command;
    EXPECT_EQ(outcome.answers[0], (Answer{false, "\"download state is not registered\""}))
        << command;
    EXPECT_TRUE(outcome.calls.empty()) << command;
  }
}

TEST(CommandTable, OtherNamesAreNotHandledNorAnswered) {
  for (const std::string& name : std::vector<std::string>{
           "tts_Speak", "TTS_AVAILABLE", "tts_speak ", " tts_stop", "tts_stop\n", "tts_speek",
           "orvel_update_begi", "orvel_update_chunks", "orvel_update_Install", "orvel-update-begin",
           "", "core:event.listen", "core:window.close", std::string("tts_stop\0", 9)}) {
    for (platform::Payload payload :
         {platform::Payload(json::object({{"text", "hi"}})), platform::Payload(bytes)}) {
      const Outcome outcome = invoke(name, std::move(payload));
      EXPECT_FALSE(outcome.handled) << "\"" << name << "\"";
      EXPECT_TRUE(outcome.answers.empty()) << "\"" << name << "\"";
      EXPECT_TRUE(outcome.calls.empty()) << "\"" << name << "\"";
    }
  }
}

}  // namespace
