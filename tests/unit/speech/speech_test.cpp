// Native speech over real child processes. A stand-in `spd-say` and a `which` that forwards to
// the real /usr/bin/which (small sh scripts) sit alone on PATH; each records its argument list
// as one line of a log (speech_log_line: one write per line, read back as whole lines only),
// so a test sees every process started, in order, and the pid of each.
#include "speech/speech.h"

#include <glib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Read with read(2): a process that ends between the open and the read makes it fail (ESRCH),
// which a stream would throw for.
bool alive(int pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got <= 0) return false;
  const std::string text(buffer, static_cast<std::size_t>(got));
  const auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

// Polls `done` for up to 5 s; true when it came true.
template <typename F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class SpeechTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_dir("speech-test");
    ASSERT_FALSE(dir_.empty()) << "no temporary directory";
    bin_ = dir_ / "bin";
    for (const fs::path& made : {bin_, dir_ / "pids", children() / "pids"}) {
      fs::create_directories(made);
    }
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", bin_.c_str(), 1);
    install_which("exec /usr/bin/which \"$@\"");
    install_spd_say("exit 0");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    // Whatever a faulty run left behind must not outlive the test.
    for (const fs::path& pids : {dir_ / "pids", children() / "pids"}) {
      for (const int pid : pids_in(pids)) {
        if (alive(pid)) ::kill(pid, SIGKILL);
      }
    }
    fs::remove_all(dir_);
  }

  fs::path children() const { return dir_ / "children"; }

  void write_script(const std::string& name, const std::string& body) {
    const fs::path file = bin_ / name;
    std::ofstream(file) << "#!/bin/sh\n"
                        << quoted(SPEECH_LOG_LINE) << " " << quoted(dir_.string())
                        << " \"$@\" || exit 99\n"
                        << body << "\n";
    chmod(file.c_str(), 0755);
  }
  void install_which(const std::string& body) { write_script("which", body); }
  void install_spd_say(const std::string& body) { write_script("spd-say", body); }
  void remove_spd_say() { fs::remove(bin_ / "spd-say"); }
  // A script body that starts a child of its own (a sleep, in the script's process group) and
  // waits for it, as a wrapper script around a hung client would.
  std::string hang() const {
    return "/bin/sh -c '\"$0\" \"$1\"; exec /bin/sleep 60' " + quoted(SPEECH_LOG_LINE) + " " +
           quoted(children().string()) + " &\nwait";
  }

  static std::vector<int> pids_in(const fs::path& dir) {
    std::vector<int> pids;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.empty() && name[0] != '.') pids.push_back(std::stoi(name));
    }
    return pids;
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whole lines only: a line still being written is left for the next look.
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  // The log once `line` stands in it `count` times (any lines when `line` is empty), or after
  // 5 s. The speak process is not waited for, so its line may come after the call returned.
  std::vector<std::string> calls_once(std::size_t count, const std::string& line = "") const {
    std::vector<std::string> log;
    eventually([&] {
      log = calls();
      return (line.empty()
                  ? log.size()
                  : static_cast<std::size_t>(std::count(log.begin(), log.end(), line))) >= count;
    });
    return log;
  }
  // The log after a short settling time, for cases where no (further) process may start.
  std::vector<std::string> calls_settled() const {
    std::this_thread::sleep_for(150ms);
    return calls();
  }
  void clear_log() { fs::remove(dir_ / "log"); }

  // The pid of the run that logged `line`, waiting for it to start.
  int pid_of(const std::string& line) const {
    int found = 0;
    eventually([&] {
      for (const int pid : pids_in(dir_ / "pids")) {
        std::ifstream in(dir_ / "pids" / std::to_string(pid));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text == line) found = pid;
      }
      return found != 0;
    });
    return found;
  }
  // Every process the stand-ins were seen to start, children of theirs too, still alive.
  std::vector<int> running() const {
    std::vector<int> pids;
    for (const fs::path& dir : {dir_ / "pids", children() / "pids"}) {
      for (const int pid : pids_in(dir)) {
        if (alive(pid)) pids.push_back(pid);
      }
    }
    return pids;
  }

  fs::path dir_, bin_;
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
  speech::Speech speech;
  ASSERT_TRUE(speech.available());
  for (const Case& c : cases) {
    clear_log();
    ASSERT_TRUE(speech.speak("hi", std::nullopt, c.rate)) << c.rate;
    EXPECT_EQ(calls_once(2), (std::vector<std::string>{cancel, "[-r][" + c.value + "][--][hi]"}))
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
  speech::Speech speech;
  ASSERT_TRUE(speech.available());
  for (const Case& c : cases) {
    clear_log();
    ASSERT_TRUE(speech.speak("salam", c.lang, 1.0f)) << c.lang.value_or("(absent)");
    EXPECT_EQ(calls_once(2), (std::vector<std::string>{cancel, c.arguments}))
        << c.lang.value_or("(absent)");
  }
}

TEST_F(SpeechTest, SpokenText) {
  const std::string letters401(401, 'a');
  std::string persian401;
  for (int i = 0; i < 401; ++i) persian401 += "ب";
  const std::string spaces399 = std::string(399, ' ') + "x";
  struct Case {
    std::string name, text, logged;  // logged: as the log writes it, "\n" as \n
  } cases[] = {
      {"401 letters", letters401, letters401.substr(0, 400)},
      {"401 two-byte letters", persian401, persian401.substr(0, 800)},
      {"399 spaces and a letter", spaces399, spaces399},
      {"leading dash", "-r 100 --help", "-r 100 --help"},
      {"zero-width space is not white space", "\u200b", "\u200b"},
      {"kept as given", "  two\tlines\n ", "  two\tlines\\n "},
  };
  speech::Speech speech;
  ASSERT_TRUE(speech.available());
  for (const Case& c : cases) {
    clear_log();
    ASSERT_TRUE(speech.speak(c.text, std::nullopt, 1.0f)) << c.name;
    EXPECT_EQ(calls_once(2), (std::vector<std::string>{cancel, "[-r][0][--][" + c.logged + "]"}))
        << c.name;
  }
}

TEST_F(SpeechTest, BlankTextStartsNothingButTheProbe) {
  const std::string spaces400 = std::string(400, ' ') + "x";  // blank once cut
  for (const std::string& text :
       {std::string(), std::string(" "), std::string("\t\n\r\v\f"), std::string("\u00a0\u3000"),
        std::string("\u2028\u2029\u0085\u1680"), spaces400}) {
    clear_log();
    speech::Speech speech;
    EXPECT_TRUE(speech.speak(text, "fa", 1.0f));
    EXPECT_EQ(calls_settled(), std::vector<std::string>{probe});
  }
}

// One probe per run, whichever command comes first, and its answer holds for all three.
TEST_F(SpeechTest, TheProbeRunsOnceAndIsKept) {
  {
    speech::Speech speech;
    ASSERT_TRUE(speech.speak("one", std::nullopt, 1.0f));
    remove_spd_say();  // gone later: still taken as there until restart
    install_which("exit 1");
    EXPECT_TRUE(speech.available());
    speech.stop();
    EXPECT_EQ(speech.speak("two", std::nullopt, 1.0f).error(),
              "spd-say is not installed");  // the kept answer, then the start fails
    const auto log = calls_settled();
    EXPECT_EQ(std::count(log.begin(), log.end(), probe), 1) << testing::PrintToString(log);
  }
  clear_log();
  install_which("exec /usr/bin/which \"$@\"");
  speech::Speech absent;  // a fresh run without the client
  EXPECT_FALSE(absent.available());
  install_spd_say("exit 0");
  EXPECT_FALSE(absent.available());
  EXPECT_EQ(absent.speak("hello", std::nullopt, 1.0f).error(),
            "no tts backend: spd-say is not installed");
  absent.stop();
  EXPECT_EQ(calls_settled(), std::vector<std::string>{probe});
}

TEST_F(SpeechTest, WithoutBackendTheErrorSaysWhy) {
  struct Case {
    std::string name, which;  // which: the stand-in's body; empty: no `which` at all
    std::string error;
  } cases[] = {
      {"no client", "exec /usr/bin/which \"$@\"", "no tts backend: spd-say is not installed"},
      {"no which", "", "no tts backend: which is not installed"},
      {"which killed", "kill -9 $$", "no tts backend: which spd-say was killed by signal 9"},
      {"which broken", "exit 2", "no tts backend: which spd-say ended with exit status 2"},
  };
  remove_spd_say();
  for (const Case& c : cases) {
    if (c.which.empty()) {
      fs::remove(bin_ / "which");
    } else {
      install_which(c.which);
    }
    for (const std::string& text : {std::string(), std::string("hello")}) {
      speech::Speech speech;
      auto spoken = speech.speak(text, std::nullopt, 1.0f);
      ASSERT_FALSE(spoken) << c.name;
      EXPECT_EQ(spoken.error(), c.error) << c.name;
    }
  }
}

// A `which` stuck on an unreachable PATH entry costs one bound in the run, and is ended with
// what it started.
TEST_F(SpeechTest, HungWhichIsBoundedAndKept) {
  install_which(hang());
  speech::SpeechOptions options;
  options.probe_bound = 300ms;
  speech::Speech speech(options);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(speech.available());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(speech.speak("hello", std::nullopt, 1.0f).error(),
            "no tts backend: which spd-say did not answer within 0.3 s");
  speech.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - again, 100ms);
  EXPECT_EQ(calls_settled(), std::vector<std::string>{probe});
  ASSERT_EQ(pids_in(children() / "pids").size(), 1u) << "the hung which's own child";
  EXPECT_TRUE(eventually([&] { return running().empty(); })) << testing::PrintToString(running());
}

TEST_F(SpeechTest, NulInTextOrCodeFailsAfterTheCancel) {
  struct Case {
    std::string text;
    std::optional<std::string> lang;
  } cases[] = {
      {std::string("a\0b", 3), std::nullopt},
      {"hello", std::string("f\0a-IR", 6)},
  };
  speech::Speech speech;
  ASSERT_TRUE(speech.available());
  for (const Case& c : cases) {
    clear_log();
    auto spoken = speech.speak(c.text, c.lang, 1.0f);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error(), "nul byte found in provided data");
    EXPECT_EQ(calls_settled(), std::vector<std::string>{cancel});
  }
}

TEST_F(SpeechTest, SpeakStartFailureNamesTheProgram) {
  remove_spd_say();
  install_which("exit 0");  // claims the client is there
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string error;
  } cases[] = {
      {"missing", [] {}, "spd-say is not installed"},
      {"not executable",
       [&] {
         std::ofstream(bin_ / "spd-say") << "#!/bin/sh\n";
         chmod((bin_ / "spd-say").c_str(), 0644);
       },
       "cannot start spd-say: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    c.prepare();
    speech::Speech speech;
    auto spoken = speech.speak("hello", std::nullopt, 1.0f);
    ASSERT_FALSE(spoken) << c.name;
    EXPECT_EQ(spoken.error(), c.error) << c.name;
  }
}

TEST_F(SpeechTest, StopCancels) {
  speech::Speech speech;
  speech.stop();
  EXPECT_EQ(calls_settled(), (std::vector<std::string>{probe, cancel}));
}

// A second speech right after the first: the first still gets its text to the client, and the
// cancel between them comes after it.
TEST_F(SpeechTest, SecondSpeakCancelsBeforeItSpeaks) {
  speech::Speech speech;
  ASSERT_TRUE(speech.speak("first", std::nullopt, 1.0f));
  ASSERT_TRUE(speech.speak("second", std::nullopt, 1.0f));
  EXPECT_EQ(calls_once(1, "[-r][0][--][second]"),
            (std::vector<std::string>{probe, cancel, "[-r][0][--][first]", cancel,
                                      "[-r][0][--][second]"}));
}

// A speech still running (a client that waits for the service) is ended, with what it
// started, before the next one begins; the last one ends with the speech object.
TEST_F(SpeechTest, OneSpeechProcessAtATime) {
  install_spd_say("[ \"$1\" = -C ] && exit 0\n" + hang());
  std::optional<speech::Speech> speech(std::in_place);
  ASSERT_TRUE(speech->speak("first", std::nullopt, 1.0f));
  const int first = pid_of("[-r][0][--][first]");
  ASSERT_NE(first, 0);
  ASSERT_TRUE(eventually([&] { return pids_in(children() / "pids").size() == 1; }));
  ASSERT_TRUE(speech->speak("second", std::nullopt, 1.0f));
  EXPECT_EQ(calls_once(5), (std::vector<std::string>{probe, cancel, "[-r][0][--][first]", cancel,
                                                     "[-r][0][--][second]"}));
  const int second = pid_of("[-r][0][--][second]");
  ASSERT_TRUE(eventually([&] { return pids_in(children() / "pids").size() == 2; }));
  EXPECT_TRUE(eventually([&] { return running().size() == 2; }))
      << "the first speech and its child still run: " << testing::PrintToString(running());
  EXPECT_TRUE(alive(second));

  speech->stop();
  EXPECT_TRUE(eventually([&] { return running().empty(); }))
      << "stop leaves " << testing::PrintToString(running());

  ASSERT_TRUE(speech->speak("third", std::nullopt, 1.0f));
  ASSERT_NE(pid_of("[-r][0][--][third]"), 0);
  speech.reset();
  EXPECT_TRUE(eventually([&] { return running().empty(); }))
      << "the speech object's end leaves " << testing::PrintToString(running());
}

TEST_F(SpeechTest, SpeechProcessIsBounded) {
  install_spd_say("[ \"$1\" = -C ] && exit 0\n" + hang());
  speech::SpeechOptions options;
  options.speak_bound = 300ms;
  speech::Speech speech(options);
  ASSERT_TRUE(speech.speak("hello", std::nullopt, 1.0f));
  ASSERT_TRUE(eventually([&] { return pids_in(children() / "pids").size() == 1; }));
  EXPECT_TRUE(eventually([&] { return running().empty(); })) << testing::PrintToString(running());
}

TEST_F(SpeechTest, HungCancelIsBounded) {
  install_spd_say("[ \"$1\" = -C ] && { " + hang() + "; }\nexit 0");
  const auto bound = 500ms;
  speech::SpeechOptions options;
  options.cancel_bound = bound;
  speech::Speech speech(options);
  ASSERT_TRUE(speech.available());
  clear_log();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(speech.speak("hello", std::nullopt, 1.0f));
  // The call gives up after the cancel bound and still speaks.
  EXPECT_LT(std::chrono::steady_clock::now() - started, bound + 1s);
  EXPECT_EQ(calls_once(2), (std::vector<std::string>{cancel, "[-r][0][--][hello]"}));

  // The service is known to hang now: later calls do not wait the bound again, and at most one
  // cancel at a time asks whether it is back.
  clear_log();
  const auto later_started = std::chrono::steady_clock::now();
  speech.stop();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(speech.speak("again " + std::to_string(i), std::nullopt, 1.0f));
  }
  // Waiting the bound on each would take five of them; spawning six children on a busy machine
  // takes a good part of one.
  EXPECT_LT(std::chrono::steady_clock::now() - later_started, bound * 2);
  // Each call ended the speech before it, so only the last is sure to have got as far as its
  // line. A process of the first call may still write to the log.
  const auto log = calls_once(1, "[-r][0][--][again 4]");
  EXPECT_EQ(std::count(log.begin(), log.end(), "[-r][0][--][again 4]"), 1);
  EXPECT_LE(std::count(log.begin(), log.end(), cancel), 1);
  EXPECT_LE(running().size(), 3u) << testing::PrintToString(running());
  // Every hung cancel is ended at its bound, with the child it started.
  EXPECT_TRUE(eventually([&] { return running().empty(); })) << testing::PrintToString(running());
}

// A client that fails (a service without an output module exits 1 on every speech) is said
// once, not once per speech, and the kept answer stays: the client is there.
TEST_F(SpeechTest, FailingClientIsSaidOnce) {
  install_spd_say("[ \"$1\" = -C ] && exit 0\nexit 1");
  std::mutex mutex;
  std::vector<std::string> lines;
  speech::Speech speech({.log = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }});
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(speech.speak(text, std::nullopt, 1.0f));
    ASSERT_NE(pid_of(std::string("[-r][0][--][") + text + "]"), 0);
    EXPECT_TRUE(eventually([&] { return running().empty(); }));
  }
  EXPECT_TRUE(speech.available());
  std::lock_guard lock(mutex);
  EXPECT_EQ(lines, std::vector<std::string>{"spd-say (speaking) ended with exit status 1: speech "
                                            "is likely not heard (said once per run)"});
}

// The handlers' speech answers through the main loop, as the program's UI thread gets it.
bool ask_available() {
  std::atomic<int> answer{-1};
  speech::tts_available_later([&](bool available) { answer = available ? 1 : 0; });
  while (answer < 0) g_main_context_iteration(nullptr, TRUE);
  return answer == 1;
}

TEST_F(SpeechTest, TheProcessWideSpeechKeepsItsAnswer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool first = ask_available();
        install_which("exit 1");
        const bool later = ask_available();
        speech::tts_stop();
        std::exit(first && later && calls_settled() == std::vector<std::string>{probe, cancel} ? 0
                                                                                               : 1);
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
  speech::Speech speech;
  auto spoken = speech.speak("test", "en-US", 1.0f);
  speech.stop();
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  EXPECT_TRUE(speech.available());
  if (!spoken) ADD_FAILURE() << "the client is on PATH, yet: " << spoken.error();
}

}  // namespace
