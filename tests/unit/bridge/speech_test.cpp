// Native speech over real child processes. A stand-in `spd-say` (a small sh script) and a `which`
// wrapper that forwards to the real /usr/bin/which sit alone on PATH; each records its argument
// list as one line of a log, so a test sees every process started, in order.
#include "bridge/speech.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SpeechTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/speech-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    bin_ = dir_ / "bin";
    fs::create_directory(bin_);
    log_ = dir_ / "log";
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", bin_.c_str(), 1);
    install_which("exec /usr/bin/which \"$@\"");
    install_spd_say();
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  void write_script(const std::string& name, const std::string& body) {
    const fs::path file = bin_ / name;
    std::ofstream(file) << "#!/bin/sh\n"
                        << "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\n'; } >> '"
                        << log_.string() << "'\n"
                        << body << "\n";
    chmod(file.c_str(), 0755);
  }
  void install_which(const std::string& body) { write_script("which", body); }
  // With `hang_on_cancel`, "-C" stays for 5 s, its output away from the test's own pipes.
  void install_spd_say(bool hang_on_cancel = false) {
    write_script("spd-say", hang_on_cancel
                                ? "[ \"$1\" = -C ] && exec /bin/sleep 5 >/dev/null 2>&1\nexit 0"
                                : "exit 0");
  }
  void remove_spd_say() { fs::remove(bin_ / "spd-say"); }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The log once it holds `count` lines; the speak process is not waited for by the code under
  // test, so its line may come a little after the call returned.
  std::vector<std::string> calls_once(std::size_t count) const {
    return calls_once_with(count, "");
  }
  // The log once `line` stands in it `count` times, or after 5 s.
  std::vector<std::string> calls_once_with(std::size_t count, const std::string& line) const {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      auto log = calls();
      const auto seen = line.empty()
                            ? log.size()
                            : static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
      if (seen >= count || std::chrono::steady_clock::now() >= deadline) return log;
      std::this_thread::sleep_for(5ms);
    }
  }
  // The log after a short settling time, for cases where no (further) process may start.
  std::vector<std::string> calls_settled() const {
    std::this_thread::sleep_for(150ms);
    return calls();
  }
  void clear_log() { fs::remove(log_); }

  fs::path dir_, bin_, log_;
  std::string saved_path_;
};

const std::string probe = "[spd-say]";  // the `which` line
const std::string cancel = "[-C]";

TEST_F(SpeechTest, RateValues) {
  struct Case {
    float rate;
    std::string value;
  } cases[] = {
      {1.0f, "0"},    {0.5f, "-50"},  {2.0f, "100"},   {5.0f, "100"},  {0.1f, "-90"},
      {0.05f, "-90"}, {0.0f, "-90"},  {-3.0f, "-90"},  {1.125f, "13"}, {0.875f, "-13"},
      {1.5f, "50"},   {1e30f, "100"}, {-1e30f, "-90"},
  };
  for (const Case& c : cases) {
    clear_log();
    ASSERT_TRUE(bridge::tts_speak("hi", std::nullopt, c.rate)) << c.rate;
    EXPECT_EQ(calls_once(3),
              (std::vector<std::string>{probe, cancel, "[-r][" + c.value + "][--][hi]"}))
        << c.rate;
  }
}

TEST_F(SpeechTest, LanguageCodes) {
  struct Case {
    std::optional<std::string> lang;
    std::string arguments;
  } cases[] = {
      {"fa-IR", "[-r][0][-l][fa][--][salam]"},
      {"fa_IR", "[-r][0][-l][fa][--][salam]"},
      {"fa", "[-r][0][-l][fa][--][salam]"},
      {"en-US_x", "[-r][0][-l][en][--][salam]"},
      {"", "[-r][0][-l][][--][salam]"},
      {"-x", "[-r][0][-l][][--][salam]"},
      {"_", "[-r][0][-l][][--][salam]"},
      {std::string("fa-\0", 4), "[-r][0][-l][fa][--][salam]"},  // the NUL is not in the code
      {std::nullopt, "[-r][0][--][salam]"},
  };
  for (const Case& c : cases) {
    clear_log();
    ASSERT_TRUE(bridge::tts_speak("salam", c.lang, 1.0f)) << c.lang.value_or("(absent)");
    EXPECT_EQ(calls_once(3), (std::vector<std::string>{probe, cancel, c.arguments}))
        << c.lang.value_or("(absent)");
  }
}

TEST_F(SpeechTest, SpokenText) {
  const std::string letters401(401, 'a');
  std::string persian401;
  for (int i = 0; i < 401; ++i) persian401 += "ب";
  const std::string spaces399 = std::string(399, ' ') + "x";
  struct Case {
    std::string name, text, spoken;
  } cases[] = {
      {"401 letters", letters401, letters401.substr(0, 400)},
      {"401 two-byte letters", persian401, persian401.substr(0, 800)},
      {"399 spaces and a letter", spaces399, spaces399},
      {"leading dash", "-r 100 --help", "-r 100 --help"},
      {"zero-width space is not white space", "\u200b", "\u200b"},
      {"kept as given", "  two\tlines\n ", "  two\tlines\n "},
  };
  for (const Case& c : cases) {
    clear_log();
    ASSERT_TRUE(bridge::tts_speak(c.text, std::nullopt, 1.0f)) << c.name;
    // The log records one line per process, so newlines in the text make more lines.
    std::string logged;
    for (const std::string& line : calls_once(3)) logged += line + "\n";
    EXPECT_EQ(logged, probe + "\n" + cancel + "\n[-r][0][--][" + c.spoken + "]\n") << c.name;
  }
}

TEST_F(SpeechTest, BlankTextStartsNothingButTheProbe) {
  const std::string spaces400 = std::string(400, ' ') + "x";  // blank once cut
  for (const std::string& text :
       {std::string(), std::string(" "), std::string("\t\n\r\v\f"), std::string("\u00a0\u3000"),
        std::string("\u2028\u2029\u0085\u1680"), spaces400}) {
    clear_log();
    EXPECT_TRUE(bridge::tts_speak(text, "fa", 1.0f));
    EXPECT_EQ(calls_settled(), std::vector<std::string>{probe});
  }
}

TEST_F(SpeechTest, WithoutBackend) {
  remove_spd_say();
  for (const std::string& text : {std::string(), std::string("hello")}) {
    clear_log();
    auto spoken = bridge::tts_speak(text, std::nullopt, 1.0f);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error(), "no tts backend");
    EXPECT_EQ(calls_settled(), std::vector<std::string>{probe});
  }
  clear_log();
  bridge::tts_stop();
  EXPECT_EQ(calls_settled(), std::vector<std::string>{probe});
  EXPECT_FALSE(bridge::tts_backend());

  // No `which` at all is no backend either.
  fs::remove(bin_ / "which");
  EXPECT_FALSE(bridge::tts_backend());
  EXPECT_EQ(bridge::tts_speak("hello", std::nullopt, 1.0f).error(), "no tts backend");
}

TEST_F(SpeechTest, NulInTextOrCodeFailsAfterTheCancel) {
  struct Case {
    std::string text;
    std::optional<std::string> lang;
  } cases[] = {
      {std::string("a\0b", 3), std::nullopt},
      {"hello", std::string("f\0a-IR", 6)},
  };
  for (const Case& c : cases) {
    clear_log();
    auto spoken = bridge::tts_speak(c.text, c.lang, 1.0f);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error(), "nul byte found in provided data");
    EXPECT_EQ(calls_settled(), (std::vector<std::string>{probe, cancel}));
  }
}

TEST_F(SpeechTest, SpeakStartFailureIsTheSystemErrorText) {
  remove_spd_say();
  install_which("exit 0");  // claims the client is there
  auto spoken = bridge::tts_speak("hello", std::nullopt, 1.0f);
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), "No such file or directory (os error 2)");
}

TEST_F(SpeechTest, StopCancels) {
  bridge::tts_stop();
  EXPECT_EQ(calls_settled(), (std::vector<std::string>{probe, cancel}));
}

TEST_F(SpeechTest, SecondSpeakCancelsBeforeItSpeaks) {
  ASSERT_TRUE(bridge::tts_speak("first", std::nullopt, 1.0f));
  // The first utterance is under way (its process is not waited for, so under load it may
  // otherwise start only after the second call's processes).
  ASSERT_EQ(calls_once(3).size(), 3u);
  ASSERT_TRUE(bridge::tts_speak("second", std::nullopt, 1.0f));
  const std::vector<std::string> log = calls_once(6);
  ASSERT_EQ(log.size(), 6u);
  const auto at = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  const auto last_cancel = std::find(log.rbegin(), log.rend(), cancel).base() - log.begin() - 1;
  EXPECT_LT(at("[-r][0][--][first]"), 6);
  EXPECT_LT(last_cancel, at("[-r][0][--][second]"));
  EXPECT_EQ(std::count(log.begin(), log.end(), cancel), 2);
}

TEST_F(SpeechTest, HungCancelIsBounded) {
  install_spd_say(/*hang_on_cancel=*/true);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(bridge::tts_speak("hello", std::nullopt, 1.0f));
  // The stand-in hangs for 5 s; the call gives up after the cancel bound and still speaks.
  EXPECT_LT(std::chrono::steady_clock::now() - started, bridge::cancel_bound + 2s);
  EXPECT_EQ(calls_once(3), (std::vector<std::string>{probe, cancel, "[-r][0][--][hello]"}));

  // The service is known to hang now: later calls do not wait the bound again, and at most one
  // cancel at a time asks whether it is back.
  clear_log();
  const auto later_started = std::chrono::steady_clock::now();
  bridge::tts_stop();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(bridge::tts_speak("again", std::nullopt, 1.0f));
  EXPECT_LT(std::chrono::steady_clock::now() - later_started, bridge::cancel_bound / 2);
  // Waited for by its speech lines: a process of the first call may still write to the log.
  const auto log = calls_once_with(5, "[-r][0][--][again]");
  EXPECT_EQ(std::count(log.begin(), log.end(), "[-r][0][--][again]"), 5);
  EXPECT_LE(std::count(log.begin(), log.end(), cancel), 1);
}

// The kept answer lives for the whole process, so each case runs in a fresh one.
TEST_F(SpeechTest, AvailabilityIsKeptFromTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  remove_spd_say();
  EXPECT_EXIT(
      {
        const bool first = bridge::tts_available();
        install_spd_say();
        const bool later = bridge::tts_available();
        const bool probes = calls() == std::vector<std::string>{probe};  // only the first asked
        std::exit(!first && !later && probes && bridge::tts_backend() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SpeechTest, AvailableWithTheClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool first = bridge::tts_available();
        remove_spd_say();
        const bool later = bridge::tts_available();
        std::exit(first && later && calls().size() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Debian's real client. Without a running speech-dispatcher it may fail to connect (or start
// one); either outcome is fine as long as the calls return.
TEST(SpeechReal, DebianClientReturns) {
  if (!fs::exists("/usr/bin/spd-say")) GTEST_SKIP() << "/usr/bin/spd-say is not installed";
  // A service the client starts inherits the standard descriptors; keep it off the test's pipes.
  const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  close(null);
  auto spoken = bridge::tts_speak("test", "en-US", 1.0f);
  bridge::tts_stop();
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  EXPECT_TRUE(bridge::tts_backend());
  if (!spoken) ADD_FAILURE() << "the client is on PATH, yet: " << spoken.error();
}

}  // namespace
